// The glideslope indicator: the marker hides without a signal and slides
// 11/60 pixel per unit with no limit.
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;

enum GlideslopeElement : size_t { glideslope_strip, glideslope_marker };

constexpr uint32_t glideslope_deviation = 41, glideslope_signal = 44;

TEST(Glideslope, MarkerIsHiddenWhileThereIsNoSignal) {
  RunningGauge g{glideslope_file};
  for (auto [signal, deviation, hidden] :
       {std::tuple{0.0, 0.0, true}, {0.0, 60.0, true}, {1.0, 60.0, false},
        {-1.0, 0.0, false}, {0.0, -120.0, true}, {0.25, 0.0, false}}) {
    g.set(glideslope_signal, signal);
    g.set(glideslope_deviation, deviation);
    g.frames();
    EXPECT_EQ(g.hidden(glideslope_marker), hidden) << "signal " << signal;
  }
}

TEST(Glideslope, MarkerSlidesWithTheDeviationWithoutLimit) {
  RunningGauge g{glideslope_file};
  g.set(glideslope_signal, 1);
  struct Case {
    double deviation, y;
  };
  // 60 units are 11 pixels down; -120 reaches the top of the strip.
  for (const Case& c : {Case{0, 22}, {60, 33}, {-120, 0}, {120, 44}, {240, 66}, {-600, -88}}) {
    g.set(glideslope_deviation, c.deviation);
    g.frames();
    const auto& marker = g.detail<gh::PlacedState>(glideslope_marker);
    EXPECT_EQ(marker.top_left.x, 5);
    EXPECT_NEAR(marker.top_left.y, c.y, 1e-12) << "deviation " << c.deviation;
  }
}

}  // namespace
}  // namespace flight_test
