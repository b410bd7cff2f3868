// The airspeed indicator: Mach rescaling and drums, the three needles on the
// airspeed table with their limits and turn rates, and the speed-bug clicks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

#include "instruments/flight/airspeed/airspeed_geometry.h"
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;
namespace geo = airspeed_geometry;

// Drawing order of the airspeed indicator's elements.
enum AirspeedElement : size_t {
  face, tenths_drum, hundredths_drum, speed_bug_needle, limit_speed_needle,
  airspeed_needle
};

constexpr uint32_t mach_raw = 64, indicated_airspeed = 61, max_speed = 63,
                   speed_bug = 116;
constexpr uint32_t speed_bug_set_event = 66037;

class Airspeed : public ::testing::Test {
 protected:
  RunningGauge g{airspeed_file};

  // The update routine's own lookup_var is its first service call: the Mach
  // record outside the elements.
  uint32_t mach_record() {
    g.gauge->clear_service_calls();
    g.frames();
    for (const gh::ServiceCall& call : g.gauge->service_calls())
      if (call.slot == layout::slot::lookup_var) return call.args.at(0);
    ADD_FAILURE() << "update looked up no variable";
    return 0;
  }

  // Drum value shown: the strip offset in units of the drum's range.
  double drum_value(size_t drum, double max_value) const {
    const auto& d = g.detail<gh::MovingImageState>(drum);
    const gh::Image* strip = g.gauge->image(d.strip);
    return d.strip_offset.y / (strip->height - d.window_height) * max_value;
  }
};

TEST_F(Airspeed, RawMachIsScaledBy3Point2ThenByTheReciprocalOf65535) {
  for (double raw : {0.0, 16000.0, 20480.0, 32768.0, 65535.0}) {
    g.set(mach_raw, raw);
    const uint32_t record = mach_record();
    double expected = raw * 3.2;
    expected = expected * 1.5259021896696422e-05;
    EXPECT_EQ(g.var_value(record), expected) << "raw " << raw;
  }
}

TEST_F(Airspeed, DrumsShowTenthsAsWholeDigitAndHundredthsRolling) {
  struct Case {
    double raw;
    double tenths;                     // what the windows show
    std::optional<double> hundredths;
  };
  // 16000 is Mach 0.78126: 7 and about 8.1. From Mach 1.0 on the tenths
  // callback returns 10 and more; the drum's limit holds it at its end, 9.
  const Case cases[] = {{0, 0, 0},
                        {8000, 3, 9.063},
                        {16000, 7, 8.126},
                        {20480, 9, 0.0015},
                        {65535, 9, std::nullopt}};
  for (const Case& c : cases) {
    g.set(mach_raw, c.raw);
    g.frames();
    EXPECT_NEAR(drum_value(tenths_drum, 9), c.tenths, 1e-9) << "raw " << c.raw;
    if (c.hundredths) {
      EXPECT_NEAR(drum_value(hundredths_drum, 10), *c.hundredths, 0.001) << "raw " << c.raw;
    }
  }
}

TEST_F(Airspeed, MachThatIsNotANumberShowsZeroOnBothDrums) {
  g.set(mach_raw, 16000);
  g.frames();
  g.set(mach_raw, std::numeric_limits<double>::quiet_NaN());
  g.frames();
  EXPECT_EQ(drum_value(tenths_drum, 9), 0);
  EXPECT_EQ(drum_value(hundredths_drum, 10), 0);
}

// Each needle with the variable it reads and how many raw units make a knot.
struct NeedleInput {
  size_t element;
  uint32_t var;
  double units_per_knot;
  int max_degrees_per_tick;
};
constexpr NeedleInput kNeedles[] = {
    {airspeed_needle, indicated_airspeed, 1, 10},
    {limit_speed_needle, max_speed, 128, 5},
    {speed_bug_needle, speed_bug, 1, 10},
};

constexpr double kPivotX = geo::pivot_x, kPivotY = geo::pivot_y;
constexpr int kSettleFrames = 90;  // a full sweep at 5 degrees per update

TEST_F(Airspeed, EveryNeedleAimsAtEachTablePoint) {
  for (const NeedleInput& n : kNeedles) {
    for (const RunningGauge::TablePoint& p : g.calibration_table(g.plotted(n.element).address)) {
      g.set(n.var, p.value * n.units_per_knot);
      g.frames(kSettleFrames);
      EXPECT_NEAR(direction_difference(g.needle_angle(n.element),
                                       direction_to({kPivotX, kPivotY}, p.x, p.y)),
                  0, 1e-9)
          << "element " << n.element << " at " << p.value << " knots";
    }
  }
}

TEST_F(Airspeed, NeedlesAreHeldAt400KnotsAndTheLimitIsStoredInTheRecord) {
  struct Case {
    size_t element;
    uint32_t var;
    double raw;
    double knots_shown;
    double record_after;  // the callback's write-back
  };
  const Case cases[] = {
      {airspeed_needle, indicated_airspeed, 400.0, 400, 400.0},
      {airspeed_needle, indicated_airspeed, 400.5, 400, 400.0},
      {airspeed_needle, indicated_airspeed, 1e300, 400, 400.0},
      {speed_bug_needle, speed_bug, 450, 400, 400.0},
      {limit_speed_needle, max_speed, 51200, 400, 400.0},
      {limit_speed_needle, max_speed, 70000, 400, 400.0},
      {limit_speed_needle, max_speed, 44800, 350, 350.0},
  };
  for (const Case& c : cases) {
    const auto table = g.calibration_table(g.plotted(c.element).address);
    const auto point = std::find_if(table.begin(), table.end(), [&](auto& p) {
      return p.value == c.knots_shown;
    });
    ASSERT_NE(point, table.end());
    g.set(c.var, c.raw);
    g.frames(kSettleFrames);
    EXPECT_NEAR(direction_difference(g.needle_angle(c.element),
                                     direction_to({kPivotX, kPivotY}, point->x, point->y)),
                0, 1e-9)
        << "raw " << c.raw;
    EXPECT_EQ(g.var_value(g.plotted(c.element).address + layout::needle::source_var),
              c.record_after)
        << "raw " << c.raw;
  }
}

TEST_F(Airspeed, NeedlesTurnAtMostTheirLimitPerUpdate) {
  for (const NeedleInput& n : kNeedles) {
    g.set(n.var, 60 * n.units_per_knot);
    g.frames(kSettleFrames);
    const double before = g.needle_angle(n.element);
    g.set(n.var, 300 * n.units_per_knot);
    g.frames();
    EXPECT_NEAR(std::abs(direction_difference(g.needle_angle(n.element), before)),
                n.max_degrees_per_tick, 1e-9)
        << "element " << n.element;
  }
}

// Click points inside the two halves of the bug knob area, on both sides of
// their seam.
constexpr int kLowerX = geo::knob_left + 6, kRaiseX = geo::knob_seam + 13,
              kSeamLeftX = geo::knob_seam - 1, kSeamRightX = geo::knob_seam,
              kClickY = geo::knob_top + 26;

TEST_F(Airspeed, BugClicksStepTheWholeKnotSettingByTen) {
  struct Case {
    double bug;
    int x;
    std::optional<int32_t> sent;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {390, kRaiseX, 400},       {391, kRaiseX, std::nullopt},
      {10, kLowerX, 0},          {9, kLowerX, std::nullopt},
      {155.7, kRaiseX, 165},     {155.7, kLowerX, 145},
      {200, kSeamLeftX, 190},    {200, kSeamRightX, 210},
      {-5, kRaiseX, 5},          {-5, kLowerX, std::nullopt},
      // Not a number: no setting to step. Beyond the 32-bit range: held at
      // its ends, so a huge setting still steps down and never up.
      {nan, kRaiseX, std::nullopt}, {nan, kLowerX, std::nullopt},
      {1e300, kRaiseX, std::nullopt}, {1e300, kLowerX, INT32_MAX - 10},
      {-1e300, kLowerX, std::nullopt}, {-1e300, kRaiseX, INT32_MIN + 10},
  };
  for (const Case& c : cases) {
    g.set(speed_bug, c.bug);
    g.env.clear_key_events();
    const gh::ClickResult click = g.gauge->click(c.x, kClickY);
    ASSERT_FALSE(g.gauge->faulted()) << g.gauge->fault_message();
    EXPECT_TRUE(click.function_called) << "bug " << c.bug << " x " << c.x;
    EXPECT_EQ(click.function_result, 0u);
    if (c.sent) {
      ASSERT_EQ(g.env.key_events().size(), 1u) << "bug " << c.bug << " x " << c.x;
      EXPECT_EQ(g.env.key_events()[0].event_id, speed_bug_set_event);
      EXPECT_EQ(int32_t(g.env.key_events()[0].value), *c.sent) << "bug " << c.bug;
    } else {
      EXPECT_TRUE(g.env.key_events().empty()) << "bug " << c.bug << " x " << c.x;
    }
  }
}

TEST_F(Airspeed, ClicksOutsideTheTwoBugAreasDoNothing) {
  g.set(speed_bug, 200);
  for (auto [x, y] : {std::pair{geo::knob_left - 1, kClickY}, {geo::knob_right, kClickY},
                      {kRaiseX, geo::knob_top - 1}, {geo::pivot_x, geo::pivot_y}, {0, 0}}) {
    const gh::ClickResult click = g.gauge->click(x, y);
    EXPECT_FALSE(click.hit) << x << "," << y;
    EXPECT_FALSE(click.function_called) << x << "," << y;
  }
  EXPECT_TRUE(g.env.key_events().empty());
}

TEST_F(Airspeed, BugClicksMoveTheBugNeedleOnTheNextUpdates) {
  g.set(speed_bug, 150);
  g.frames(kSettleFrames);
  g.gauge->click(kRaiseX, kClickY);
  EXPECT_EQ(g.env.var(speed_bug), 160);
  g.frames(kSettleFrames);
  const auto table = g.calibration_table(g.plotted(speed_bug_needle).address);
  // 160 knots is a table point.
  const auto p = std::find_if(table.begin(), table.end(), [](auto& q) { return q.value == 160; });
  ASSERT_NE(p, table.end());
  EXPECT_NEAR(direction_difference(g.needle_angle(speed_bug_needle),
                                   direction_to({kPivotX, kPivotY}, p->x, p->y)),
              0, 1e-9);
}

}  // namespace
}  // namespace flight_test
