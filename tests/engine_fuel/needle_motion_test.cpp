// Needles in motion: they settle on the face pixels their tables name, and
// turn by no more than their per-update limit.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

#include "tests/support/running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

struct Motion {
  std::string_view file;
  size_t needle;  // index in the element chain and in the plot
  uint32_t var;
  double raw_per_table_unit;  // host value for one unit of the table
  double max_degrees_per_tick;
};

void PrintTo(const Motion& m, std::ostream* os) { *os << m.file; }

class NeedleMotion : public ::testing::TestWithParam<Motion> {
 protected:
  void SetUp() override {
    // The left tank's reference: 1200 units in all.
    if (GetParam().file == left_tank_file)
      for (uint32_t var : {292u, 294u, 296u}) dial.set(var, 400);
  }
  RunningGauge dial{GetParam().file};

  gh::PointD pivot() const {
    return std::get<gh::NeedleState>(dial.plotted(GetParam().needle).detail)
        .pivot_on_background;
  }
  double angle() const { return dial.needle_angle(GetParam().needle); }
  // Enough updates for a turn of the whole circle at the needle's limit.
  int frames_to_settle() const {
    return int(std::ceil(360 / GetParam().max_degrees_per_tick)) + 2;
  }
};

TEST_P(NeedleMotion, SettlesOnEveryTablePoint) {
  const Motion& m = GetParam();
  const uint32_t needle = dial.element(m.needle);
  for (const auto& point : dial.calibration_table(needle)) {
    dial.set(m.var, point.value * m.raw_per_table_unit);
    dial.frames(frames_to_settle());
    EXPECT_NEAR(direction_difference(angle(), direction_to(pivot(), point.x, point.y)),
                0, 1e-6)
        << "value " << point.value;
  }
}

TEST_P(NeedleMotion, TurnsAtMostItsLimitPerUpdate) {
  const Motion& m = GetParam();
  dial.set(m.var, 0);
  dial.frames(frames_to_settle());
  const double start = angle();
  const uint32_t needle = dial.element(m.needle);
  dial.set(m.var, dial.calibration_table(needle).back().value * m.raw_per_table_unit);
  dial.frames();
  EXPECT_NEAR(std::fabs(direction_difference(angle(), start)),
              m.max_degrees_per_tick, 1e-9);
  double previous = angle();
  for (int i = 0; i < frames_to_settle(); ++i) {
    dial.frames();
    EXPECT_LE(std::fabs(direction_difference(angle(), previous)),
              m.max_degrees_per_tick + 1e-9);
    previous = angle();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dials, NeedleMotion,
    // Rotor speed: 16384 raw for 100 %; left tank: a reference of 1200.
    ::testing::Values(Motion{n1_file, 2, 136, 16384 / 100.0, 8},
                      Motion{n2_file, 2, 170, 16384 / 100.0, 6},
                      Motion{egt_file, 2, 179, 1, 1},
                      Motion{pressure_ratio_file, 1, 142, 1, 3},
                      Motion{fuel_flow_file, 2, 138, 1, 10},
                      Motion{left_tank_file, 2, 304, 1200 / 100.0, 6}),
    [](const auto& info) { return test_name(info.param.file); });

// Two points worth pinning down: raw 8192 stands on the engine 2
// dial's 50 mark, and pressure ratio 1.5 (raw 15360) halfway in angle
// between the 1.4 and 1.6 points, where the face's heavy bottom mark is.
TEST(NeedlePoints, Engine2HalfSpeedStandsOnTheFiftyMark) {
  RunningGauge dial{n2_file};
  dial.set(170, 8192);
  dial.frames(40);
  EXPECT_NEAR(dial.needle_angle(2), direction_to({151, 151}, 234, 235), 1e-6);
}

TEST(NeedlePoints, PressureRatioOnePointFiveStandsOnTheHeavyBottomMark) {
  RunningGauge dial{pressure_ratio_file};
  dial.set(142, 15360);
  dial.frames(80);
  const double expected =
      (direction_to({151, 151}, 204, 250) + direction_to({151, 151}, 91, 250)) / 2;
  EXPECT_NEAR(dial.needle_angle(1), expected, 1e-6);
  // The heavy mark is lit along that direction near the scale.
  const gh::Image* face = dial.gauge->image(0x2000);
  ASSERT_NE(face, nullptr);
  const double radians = expected * std::numbers::pi / 180;
  for (double radius : {100.0, 105.0, 110.0}) {
    const int x = int(151.5 + radius * std::cos(radians));
    const int y = int(151.5 + radius * std::sin(radians));
    const uint32_t pixel = face->at(x, y);
    EXPECT_GE(std::min({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}), 180u)
        << "at radius " << radius;
  }
}

// The sub-dial pointers have no turn limit: they show the units digit at
// once, 87.5 % pointing right, halfway between 7 and 8.
TEST(NeedlePoints, SubdialsFollowAtOnce) {
  for (auto [file, var] : {std::pair{n1_file, 136u}, std::pair{n2_file, 170u}}) {
    RunningGauge dial{file};
    dial.set(var, 14336);
    dial.frames();
    EXPECT_NEAR(direction_difference(dial.needle_angle(3), 0), 0, 1e-9) << file;
  }
}

}  // namespace
}  // namespace engine_fuel_test
