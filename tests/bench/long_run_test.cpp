// A gauge left running keeps a bounded log of its service calls: the most
// recent ones, in order, never more than the limit.
#include <gtest/gtest.h>

#include <string>

#include "host/runtime/gauge_instance.h"

namespace gh {
namespace {

TEST(LongRun, ServiceLogKeepsTheMostRecentCallsWithinItsLimit) {
  HostEnvironment env;
  auto clock = GaugeInstance::load(std::string(GAUGE_DIST_DIR) + "/Orvane.Clock.gau", env);
  ASSERT_TRUE(clock->install() && clock->initialize());
  clock->clear_service_calls();
  ASSERT_TRUE(clock->frame());
  const std::vector<ServiceCall> one_frame = clock->service_calls();
  ASSERT_FALSE(one_frame.empty());

  const size_t frames = 3 * GaugeInstance::service_log_limit / one_frame.size() + 1;
  for (size_t i = 0; i < frames; ++i) ASSERT_TRUE(clock->frame()) << clock->fault_message();
  const std::vector<ServiceCall>& log = clock->service_calls();
  EXPECT_LE(log.size(), GaugeInstance::service_log_limit);
  EXPECT_GE(log.size(), GaugeInstance::service_log_limit / 2);
  // The last frame's calls end the log, as one frame makes them.
  ASSERT_GE(log.size(), one_frame.size());
  for (size_t i = 0; i < one_frame.size(); ++i) {
    const ServiceCall& logged = log[log.size() - one_frame.size() + i];
    EXPECT_EQ(logged.name, one_frame[i].name) << i;
    EXPECT_EQ(logged.args, one_frame[i].args) << i;
  }
}

}  // namespace
}  // namespace gh
