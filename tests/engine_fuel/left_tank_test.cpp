// The left tank needle: the tank's quantity as a percentage of the sum of
// three other host quantities, which the callback looks up itself.
#include <limits>
#include <ostream>

#include "tests/support/running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr size_t needle_index = 2;
constexpr uint32_t lookup_var_slot = layout::slot::lookup_var;

struct Case {
  double tank, a, b, c;  // host variables 304, 292, 294, 296
  double percent;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "tank " << c.tank << " of " << c.a << " + " << c.b << " + " << c.c;
}

class LeftTank : public ::testing::TestWithParam<Case> {};

TEST_P(LeftTank, PercentOfTheReference) {
  const Case& c = GetParam();
  RunningGauge dial{left_tank_file};
  dial.set(292, c.a);
  dial.set(294, c.b);
  dial.set(296, c.c);
  const uint32_t needle = dial.element(needle_index);
  EXPECT_EQ(dial.call_needle_callback(needle, c.tank), c.percent);
  EXPECT_TRUE(same_bits(
      dial.var_value(RunningGauge::needle_var(needle)), c.tank))
      << "the callback wrote its record";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftTank,
    ::testing::Values(Case{300, 400, 400, 400, 25},     // a quarter
                      Case{300, 1200, 0, 0, 25},        // any split of the sum
                      Case{1200, 400, 400, 400, 100},   // tank equal to the sum
                      Case{1300, 400, 400, 400, 100},   // above the sum
                      Case{0, 400, 400, 400, 0},
                      Case{1, 0, 0, 0, 100},            // zero reference, fuel
                      Case{0, 0, 0, 0, 0},              // zero reference, empty
                      Case{100, -50, -50, -50, 0},      // negative reference
                      Case{-10, 400, 400, 400, 0},
                      Case{nan, 400, 400, 400, 0},
                      Case{300, nan, 400, 400, 0}));

// The callback refreshes the three reference records itself, in the order
// 292, 294, 296, every time it runs; the update routine does not.
TEST(LeftTankLookups, TheCallbackLooksUpItsThreeRecords) {
  RunningGauge dial{left_tank_file};
  dial.gauge->clear_service_calls();
  dial.call_needle_callback(dial.element(needle_index), 300);
  std::vector<uint32_t> looked_up;
  for (const gh::ServiceCall& call : dial.gauge->service_calls()) {
    ASSERT_EQ(call.slot, lookup_var_slot) << call.name;
    looked_up.push_back(dial.u32(call.args.at(0) + layout::module_var::var_id));
  }
  EXPECT_EQ(looked_up, (std::vector<uint32_t>{292, 294, 296}));
}

TEST(LeftTankLookups, AFrameLooksUpOnlyInsideTheElementUpdate) {
  RunningGauge dial{left_tank_file};
  dial.gauge->clear_service_calls();
  dial.frames();
  namespace S = layout::slot;
  EXPECT_EQ(dial.slots_called(),
            (std::vector<uint32_t>{S::element_list_update, lookup_var_slot, lookup_var_slot,
                                   lookup_var_slot, S::element_list_generate,
                                   S::element_list_plot}));
}

}  // namespace
}  // namespace engine_fuel_test
