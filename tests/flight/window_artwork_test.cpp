// Windows and masks (the pictures at id + 3): near black (1, 1, 1) where the
// strip or texture shows, pure black where it does not, centred on the
// points the host turns the textures about.
#include <cmath>

#include "instruments/flight/hsi/hsi_geometry.h"
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;
namespace geo = hsi_geometry;

constexpr uint32_t see_through = 0x010101, nothing = 0x000000;

const gh::Image& picture(RunningGauge& g, uint32_t id) {
  const gh::Image* image = g.gauge->image(id);
  if (image == nullptr) throw std::runtime_error("no picture " + std::to_string(id));
  return *image;
}

TEST(WindowArtwork, DrumWindowsShowTheStripEverywhere) {
  RunningGauge g{airspeed_file};
  for (uint32_t id : {0x1023u, 0x1033u}) {
    const gh::Image& window = picture(g, id);
    for (uint32_t p : window.pixels) ASSERT_EQ(p, see_through) << "window " << std::hex << id;
  }
}

// A disc window: inside `radius` of `centre` every pixel lets the texture
// through or is an ornament of the window's own; outside it nothing shows.
// Pixels within a pixel of the rim may go either way.
void expect_disc(const gh::Image& window, gh::PointD centre, double radius, bool ornaments) {
  int inside = 0;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      const double r = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
      const uint32_t p = window.at(x, y);
      if (r < radius - 1) {
        ++inside;
        if (ornaments)
          EXPECT_NE(p, nothing) << x << "," << y;
        else
          EXPECT_EQ(p, see_through) << x << "," << y;
      } else if (r > radius + 1) {
        EXPECT_EQ(p, nothing) << x << "," << y;
      }
    }
  EXPECT_GT(inside, 0);
}

TEST(WindowArtwork, CardShowsThroughItsDiscAboutItsTurningPoint) {
  RunningGauge g{hsi_file};
  const auto& card = g.detail<gh::SpriteState>(1);
  // The window's own pixel where the turning point lies.
  const gh::PointD centre{card.turning_point.x - card.mask_top_left.x,
                          card.turning_point.y - card.mask_top_left.y};
  expect_disc(picture(g, card.mask), centre, geo::card_window_radius, false);
}

TEST(WindowArtwork, DeviationBarShowsThroughTheCourseDiscAboutTheTurningPoint) {
  RunningGauge g{hsi_file};
  const auto& bar = g.detail<gh::SpriteState>(7);
  const gh::PointD centre{bar.turning_point.x - bar.mask_top_left.x,
                          bar.turning_point.y - bar.mask_top_left.y};
  const gh::Image& window = picture(g, bar.mask);
  expect_disc(window, centre, geo::course_disc_radius + 1, true);
  // The fixed aircraft symbol is the window's own colour at the centre.
  const uint32_t middle = window.at(int(centre.x), int(centre.y));
  EXPECT_NE(middle, see_through);
  EXPECT_NE(middle, nothing);
}

}  // namespace
}  // namespace flight_test
