// The turn coordinator: rate needle on its five-point table with limits,
// the slip ball's slanted slider, the warning flag icon and the help-only
// mouse list.
#include <cmath>

#include "instruments/flight/turn_coordinator/turn_coordinator_geometry.h"
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;
namespace geo = turn_coordinator_geometry;

enum TurnElement : size_t { turn_base, turn_face, turn_flag, turn_needle, turn_ball };

// Variable numbers written through set() before frames run.
constexpr uint32_t slip = 69, rate_of_turn = 70, flag_state = 279;
constexpr double kPivotX = geo::pivot_x, kPivotY = geo::pivot_y;
// Enough frames for the needle to reach any table point: at six degrees per update, 60 frames
// allow 360 degrees of travel.
constexpr int kSettleFrames = 60;

class TurnCoordinator : public ::testing::Test {
 protected:
  // Each test gets a fresh module that the header says is already installed, initialised and run
  // for one frame.
  RunningGauge g{turn_coordinator_file};

  // Direction of the table point whose value is `value`.
  double point_direction(double value) const {
    // The table is read from the module's memory on each call, so it is what the module holds
    // after initialisation; the exact == works because the cases below use the table's own values.
    for (const auto& p : g.calibration_table(g.plotted(turn_needle).address))
      if (p.value == value) return direction_to({kPivotX, kPivotY}, p.x, p.y);
    // Returns 0 after recording a failure, so the caller's comparison still runs while the test is
    // already marked failed.
    ADD_FAILURE() << "no table point " << value;
    return 0;
  }
};

TEST_F(TurnCoordinator, NeedleAimsAtTheTablePointsAndIsHeldAtTheEnds) {
  struct Case {
    double rate, point;
  };
  // Rates beyond ±900, up to 1e300, must leave the needle on the ±900 end point: 1200 aims at the
  // 900 point, -1200 at the -900 point.
  for (const Case& c : {Case{0, 0}, {546, 546}, {-546, -546}, {900, 900}, {-900, -900},
                        {1200, 900}, {-1200, -900}, {1e300, 900}}) {
    g.set(rate_of_turn, c.rate);
    g.frames(kSettleFrames);
    EXPECT_NEAR(direction_difference(g.needle_angle(turn_needle), point_direction(c.point)), 0,
                1e-9)
        << "rate " << c.rate;
    EXPECT_EQ(g.var_value(g.plotted(turn_needle).address + layout::needle::source_var), c.rate)
        << "the record keeps the host's value";
  }
}

TEST_F(TurnCoordinator, NeedleTurnsAtMostSixDegreesPerUpdate) {
  g.set(rate_of_turn, 0);
  g.frames(kSettleFrames);
  // The second pass starts from where one frame toward 900 left the needle, so it checks a
  // six-degree step back toward -900.
  for (double rate : {900.0, -900.0}) {
    const double before = g.needle_angle(turn_needle);
    g.set(rate_of_turn, rate);
    g.frames();
    // direction_difference keeps the step in (-180, 180], so a move across the ±180 seam still
    // measures six; abs covers both directions.
    EXPECT_NEAR(std::abs(direction_difference(g.needle_angle(turn_needle), before)), 6, 1e-9);
  }
}

TEST_F(TurnCoordinator, BallRunsAlongASlantedLine) {
  struct Case {
    double slip;
    double dx, dy;
  };
  // Offsets grow linearly with slip: slip 50 gives half of slip 100's (55.4688, 7.0313), and
  // negative slip mirrors them, so every position lies on one slanted line through the resting
  // place.
  for (const Case& c : {Case{0, 0, 0}, {100, 55.4688, 7.0313}, {-100, -55.4688, -7.0313},
                        {50, 27.7344, 3.51565}}) {
    g.set(slip, c.slip);
    g.frames();
    const auto& ball = g.detail<gh::PlacedState>(turn_ball);
    EXPECT_NEAR(ball.top_left.x, geo::ball_x + c.dx, 1e-9) << "slip " << c.slip;
    EXPECT_NEAR(ball.top_left.y, geo::ball_y + c.dy, 1e-9) << "slip " << c.slip;
  }
}

TEST_F(TurnCoordinator, FlagIconHasOnlyItsFirstPicture) {
  const uint32_t flag_picture = g.plotted(turn_flag).resource_id;
  ASSERT_NE(g.gauge->image(flag_picture), nullptr);
  // Only one picture is loaded for the flag, so any state other than 0 has nothing to draw.
  EXPECT_EQ(g.gauge->image(flag_picture + layout::second_picture_offset), nullptr);
  // Index 0 draws the flag; the host draws nothing for an index with no
  // picture, such as 1 with a single picture.
  for (auto [state, picture] : {std::pair{0.0, flag_picture}, {1.0, 0u}, {0.0, flag_picture}}) {
    // The final return to state 0 checks that the flag comes back after a state that drew nothing.
    g.set(flag_state, state);
    g.frames();
    // A state without a picture reports picture 0 rather than hiding the element, as the hidden
    // check below confirms.
    EXPECT_EQ(g.detail<gh::PlacedState>(turn_flag).picture, picture) << "state " << state;
    EXPECT_FALSE(g.hidden(turn_flag));
  }
}

TEST_F(TurnCoordinator, MouseListOnlyGivesTwoAreasTheirHelpTexts) {
  const auto areas = g.gauge->mouse_areas();
  // Every area is a parent with no event and no function, so a click can only yield help text.
  for (const gh::MouseArea& a : areas) {
    EXPECT_TRUE(a.is_parent);
    EXPECT_EQ(a.event_id, 0u);
    EXPECT_EQ(a.function, 0u);
  }
  struct Case {
    int x, y;
    uint32_t help;
  };
  // Points outside both help areas, such as (20, 20), get help id 0 even though they still fall
  // inside the gauge.
  for (const Case& c : {Case{150, 100, 0xA506}, {64, 25, 0xA506}, {150, 230, 0xA507},
                        {258, 245, 0xA507}, {20, 20, 0}, {290, 150, 0}}) {
    const gh::ClickResult click = g.gauge->click(c.x, c.y);
    EXPECT_TRUE(click.inside_gauge);
    EXPECT_FALSE(click.hit) << c.x << "," << c.y;
    EXPECT_EQ(click.help_id, c.help) << c.x << "," << c.y;
  }
  // No click sends a key event, so the host's queue stays empty after all six.
  EXPECT_TRUE(g.env.key_events().empty());
}

}  // namespace
}  // namespace flight_test
