// The horizontal situation indicator: the relative-angle rule of its needle
// callbacks, the flags and arrows its update routine shows and hides, the
// glideslope pointer limit, the card and deviation bar sprites, the knobs.
#include <cmath>
#include <numbers>
#include <vector>

#include "instruments/flight/hsi/hsi_geometry.h"
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;
namespace geo = hsi_geometry;

// Drawing order of the indicator's elements.
enum HsiElement : size_t {
  face, compass_card, heading_bug_needle, course_pointer_needle, nav_flag_needle,
  to_arrow_needle, from_arrow_needle, deviation_bar, glideslope_pointer,
  glideslope_flag
};

constexpr uint32_t course_deviation = 40, glideslope_deviation = 41, to_from = 43,
                   glideslope_signal = 44, selected_course = 45, nav_signal = 49,
                   heading = 81, heading_bug = 107;

class Hsi : public ::testing::Test {
 protected:
  RunningGauge g{hsi_file};

  // The needle callbacks subtract the heading that the previous update read,
  // so a new heading shows from the second update on.
  void fly(double heading_degrees) {
    g.set(heading, heading_degrees);
    g.frames(2);
  }
};

TEST_F(Hsi, NeedlesShowBearingsRelativeToTheHeading) {
  struct Case {
    double bearing, heading;
    double ahead_angle;  // offset 90: course pointer, bug, NAV flag, TO arrow
    double from_angle;   // offset 270
  };
  const Case cases[] = {
      {10, 350, -70, -250}, {350, 10, 250, 70},  {120, 120, -90, -270},
      {0, 0, -90, -270},    {90, 0, 0, -180},    {0, 90, 180, 0},
      {359.5, 0, 269.5, 89.5}, {0, 359.5, -89.5, -269.5},
  };
  for (const Case& c : cases) {
    g.set(selected_course, c.bearing);
    g.set(heading_bug, c.bearing);
    fly(c.heading);
    SCOPED_TRACE(testing::Message() << "bearing " << c.bearing << " heading " << c.heading);
    EXPECT_DOUBLE_EQ(g.needle_angle(heading_bug_needle), c.ahead_angle);
    EXPECT_DOUBLE_EQ(g.needle_angle(course_pointer_needle), c.ahead_angle);
    EXPECT_DOUBLE_EQ(g.needle_angle(nav_flag_needle), c.ahead_angle);
    EXPECT_DOUBLE_EQ(g.needle_angle(to_arrow_needle), c.ahead_angle);
    EXPECT_DOUBLE_EQ(g.needle_angle(from_arrow_needle), c.from_angle);
    // The bar sprite turns counterclockwise by -1 x the course pointer's
    // clockwise angle: the same direction on the screen.
    EXPECT_DOUBLE_EQ(g.detail<gh::SpriteState>(deviation_bar).rotation_ccw_degrees,
                     -c.ahead_angle);
  }
}

TEST_F(Hsi, CallbacksUseTheHeadingReadByThePreviousUpdate) {
  g.set(selected_course, 90);
  fly(0);
  EXPECT_DOUBLE_EQ(g.needle_angle(course_pointer_needle), 0);
  g.set(heading, 30);
  g.frames();
  // The card follows its own variable at once; the needles a frame later.
  EXPECT_DOUBLE_EQ(g.detail<gh::SpriteState>(compass_card).rotation_ccw_degrees, 30);
  EXPECT_DOUBLE_EQ(g.needle_angle(course_pointer_needle), 0);
  g.frames();
  EXPECT_DOUBLE_EQ(g.needle_angle(course_pointer_needle), -30);
}

TEST_F(Hsi, NavFlagAndArrowsFollowSignalAndToFrom) {
  struct Step {
    double signal;
    int to_from;
  };
  struct Shown {
    bool nav_flag, to_arrow, from_arrow;
  };
  struct Case {
    std::vector<Step> steps;  // the last one is checked
    Shown shown;
  };
  const Case cases[] = {
      // No signal: NAV flag, no arrow, whatever TO/FROM says.
      {{{0, 0}}, {true, false, false}},
      {{{0, 1}}, {true, false, false}},
      {{{0, 2}}, {true, false, false}},
      // Signal: TO or FROM arrow alone. Variable 43 arrives as an integer in
      // the record's low word; read as a double it would give neither.
      {{{1, 1}}, {false, true, false}},
      {{{0.5, 1}}, {false, true, false}},
      {{{1, 2}}, {false, false, true}},
      {{{1, 1}, {1, 2}}, {false, false, true}},
      // Signal but neither TO nor FROM: no arrow, NAV flag as it was.
      {{{0, 1}, {1, 0}}, {true, false, false}},
      {{{0, 1}, {1, 3}}, {true, false, false}},
      {{{1, 1}, {1, 0}}, {false, false, false}},
      {{{-1, 0}, {1, -7}}, {false, false, false}},
      // Negative signal: nothing.
      {{{0, 0}, {-1, 1}}, {false, false, false}},
      {{{1, 2}, {-3, 2}}, {false, false, false}},
  };
  for (const Case& c : cases) {
    for (const Step& s : c.steps) {
      g.set(nav_signal, s.signal);
      g.set(to_from, s.to_from);
      g.frames();
    }
    const Step& last = c.steps.back();
    SCOPED_TRACE(testing::Message() << "steps " << c.steps.size() << ", last signal "
                                    << last.signal << " to/from " << last.to_from);
    EXPECT_EQ(!g.hidden(nav_flag_needle), c.shown.nav_flag);
    EXPECT_EQ(!g.hidden(to_arrow_needle), c.shown.to_arrow);
    EXPECT_EQ(!g.hidden(from_arrow_needle), c.shown.from_arrow);
  }
}

TEST_F(Hsi, GlideslopeFlagShowsOnlyWithoutSignal) {
  for (auto [signal, shown] : {std::pair{0.0, true}, {1.0, false}, {-1.0, false},
                               {0.001, false}, {0.0, true}}) {
    g.set(glideslope_signal, signal);
    g.frames();
    EXPECT_EQ(!g.hidden(glideslope_flag), shown) << "signal " << signal;
  }
}

TEST_F(Hsi, GlideslopePointerIsLimitedTo120Units) {
  constexpr double rest_y = geo::glideslope_pointer_y, pixels_per_unit = 0.5;
  for (auto [deviation, shown] : {std::pair{0.0, 0.0}, {100.0, 100.0}, {-100.0, -100.0},
                                  {120.0, 120.0}, {200.0, 120.0}, {-500.0, -120.0}}) {
    g.set(glideslope_deviation, deviation);
    g.frames();
    const auto& pointer = g.detail<gh::PlacedState>(glideslope_pointer);
    EXPECT_EQ(pointer.top_left.x, geo::glideslope_pointer_x);
    EXPECT_DOUBLE_EQ(pointer.top_left.y, rest_y + shown * pixels_per_unit)
        << "deviation " << deviation;
    EXPECT_EQ(g.var_value(g.plotted(glideslope_pointer).address + layout::slider::y_var),
              deviation)
        << "the record keeps the host's value";
  }
}

// Where the letters of the card are: the centroid of its light pixels in
// the numeral ring within a few degrees of `degrees` (needle convention).
gh::PointD letter_at(const gh::Image& card, double degrees) {
  const double cx = card.width / 2.0, cy = card.height / 2.0;
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < card.height; ++y)
    for (int x = 0; x < card.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double r = std::hypot(dx, dy);
      if (r < 80 || r > 108) continue;
      if (std::abs(direction_difference(direction_to({0, 0}, dx, dy), degrees)) > 8) continue;
      const uint32_t p = card.at(x, y);
      if (((p >> 16) & 0xFF) < 200 || ((p >> 8) & 0xFF) < 200 || (p & 0xFF) < 200) continue;
      sx += x + 0.5, sy += y + 0.5, ++n;
    }
  EXPECT_GT(n, 20) << "no letter at " << degrees;
  return {sx / n, sy / n};
}

TEST_F(Hsi, CardTurnsWithTheHeadingSoItsLetterAheadIsOnTop) {
  const gh::Image* card = g.gauge->image(g.plotted(compass_card).resource_id);
  ASSERT_NE(card, nullptr);
  // N, E, S, W on the card drawn at the top, right, bottom, left.
  struct Case {
    double heading;
    double letter_degrees;  // on the unturned card
  };
  for (const Case& c : {Case{0, -90}, Case{90, 0}, Case{180, 90}, Case{270, 180}}) {
    fly(c.heading);
    const auto& sprite = g.detail<gh::SpriteState>(compass_card);
    EXPECT_DOUBLE_EQ(sprite.rotation_ccw_degrees, c.heading);
    const gh::PointD on_face = sprite.texture_to_background.apply(letter_at(*card, c.letter_degrees));
    EXPECT_NEAR(on_face.x, sprite.turning_point.x, 2) << "heading " << c.heading;
    EXPECT_LT(on_face.y, sprite.turning_point.y - 80) << "heading " << c.heading;
  }
}

TEST_F(Hsi, DeviationBarLiesAlongTheCourseAndMovesAcrossIt) {
  constexpr double pixels_per_unit = 0.632813;
  const gh::Image* bar = g.gauge->image(g.plotted(deviation_bar).resource_id);
  ASSERT_NE(bar, nullptr);
  const gh::PointD middle{bar->width / 2.0, bar->height / 2.0};
  const gh::PointD along{middle.x + 50, middle.y};
  for (double course : {0.0, 45.0, 90.0, 200.0}) {
    for (double deviation : {0.0, 50.0, -80.0}) {
      g.set(selected_course, course);
      g.set(course_deviation, deviation);
      fly(30);
      SCOPED_TRACE(testing::Message() << "course " << course << " deviation " << deviation);
      const double pointer = g.needle_angle(course_pointer_needle) * std::numbers::pi / 180;
      const gh::PointD course_dir{std::cos(pointer), std::sin(pointer)};
      const auto& sprite = g.detail<gh::SpriteState>(deviation_bar);
      const gh::PointD m = sprite.texture_to_background.apply(middle);
      const gh::PointD a = sprite.texture_to_background.apply(along);
      // The bar's axis runs along the course pointer...
      const double ax = a.x - m.x, ay = a.y - m.y;
      EXPECT_NEAR((ax * course_dir.y - ay * course_dir.x) / std::hypot(ax, ay), 0, 1e-9);
      // ...and its middle is moved straight across the course line.
      const double dx = m.x - sprite.turning_point.x, dy = m.y - sprite.turning_point.y;
      EXPECT_NEAR(dx * course_dir.x + dy * course_dir.y, 0, 1e-9);
      EXPECT_NEAR(std::hypot(dx, dy), std::abs(deviation) * pixels_per_unit, 1e-9);
    }
  }
}

TEST_F(Hsi, KnobHalvesSendTheirEvents) {
  struct Case {
    int x, y;
    uint32_t event;
    uint32_t var;
    double change;
  };
  const Case cases[] = {
      {16, 319, 65662, selected_course, -1}, {50, 319, 65663, selected_course, +1},
      {294, 319, 65880, heading_bug, -1},    {328, 319, 65879, heading_bug, +1},
      {0, 285, 65662, selected_course, -1},  {344, 350, 65879, heading_bug, +1},
  };
  g.set(selected_course, 100);
  g.set(heading_bug, 200);
  for (const Case& c : cases) {
    const double before = g.env.var(c.var);
    g.env.clear_key_events();
    const gh::ClickResult click = g.gauge->click(c.x, c.y);
    EXPECT_TRUE(click.hit) << c.x << "," << c.y;
    EXPECT_EQ(click.event_sent, c.event) << c.x << "," << c.y;
    ASSERT_EQ(g.env.key_events().size(), 1u);
    EXPECT_EQ(g.env.key_events()[0].event_id, c.event);
    EXPECT_EQ(g.env.var(c.var), before + c.change);
  }
  // Between the halves of a knob, and above the knobs: nothing.
  g.env.clear_key_events();
  const int between_course = geo::course_knob.x + geo::knob_half_width;
  const int between_heading = geo::heading_knob.x + geo::knob_half_width;
  for (auto [x, y] : {std::pair{between_course, 319}, {between_heading, 319},
                      {16, geo::course_knob.y - 1}, {geo::card_x, geo::card_y}}) {
    EXPECT_FALSE(g.gauge->click(x, y).hit) << x << "," << y;
  }
  EXPECT_TRUE(g.env.key_events().empty());
}

}  // namespace
}  // namespace flight_test
