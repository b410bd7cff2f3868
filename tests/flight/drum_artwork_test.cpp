// The Mach drum strips agree with the host's moving-image mapping: for each
// whole value the digit shows centred and whole in its window.
#include "host/runtime/element_geometry.h"
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;

// The top byte is ignored; each of the three low channels must be at least 180, so 0xB4B4B4 counts
// and 0xB3FFFF does not.
bool is_ink(uint32_t pixel) {
  constexpr uint32_t light = 180;
  return ((pixel >> 16) & 0xFF) >= light && ((pixel >> 8) & 0xFF) >= light &&
         (pixel & 0xFF) >= light;
}

// Scans the full row; a strip of width zero never has ink.
bool row_has_ink(const gh::Image& strip, int y) {
  for (int x = 0; x < strip.width; ++x)
    if (is_ink(strip.at(x, y))) return true;
  return false;
}

struct Drum {
  size_t element;
  int digits;  // whole values 0 .. digits - 1
};

class DrumArtwork : public ::testing::TestWithParam<Drum> {};

TEST_P(DrumArtwork, EachWholeValueShowsItsDigitCentredInTheWindow) {
  RunningGauge g{airspeed_file};
  const gh::ElementState& drum = g.plotted(GetParam().element);
  const auto& state = std::get<gh::MovingImageState>(drum.detail);
  const gh::Image* strip = g.gauge->image(state.strip);
  ASSERT_NE(strip, nullptr);
  const double y_min = g.f64(drum.address + layout::moving_image::y_min);
  const double y_max = g.f64(drum.address + layout::moving_image::y_max);
  for (int k = 0; k < GetParam().digits; ++k) {
    // The strip offset the host would use for whole value k, mapped through the record's y_min and
    // y_max.
    const double offset =
        gh::moving_image_offset(k, y_min, y_max, strip->height, state.window_height);
    // The strip row under the window's centre, truncated toward zero.
    const int middle = int(offset + state.window_height / 2.0);
    ASSERT_TRUE(row_has_ink(*strip, middle)) << "value " << k;
    // Grows from the middle through the unbroken inked rows above and below, giving the digit's
    // extent top..bottom.
    int top = middle, bottom = middle;
    while (top > 0 && row_has_ink(*strip, top - 1)) --top;
    while (bottom + 1 < strip->height && row_has_ink(*strip, bottom + 1)) ++bottom;
    // For example, top 10 and bottom 19 give a digit centre of 15, which must be within one pixel
    // of the window centre.
    EXPECT_NEAR((top + bottom + 1) / 2.0, offset + state.window_height / 2.0, 1.0)
        << "value " << k;
    // Strict bounds: the digit touches neither the window's first row nor its last.
    EXPECT_GT(top, offset) << "value " << k;
    EXPECT_LT(bottom + 1, offset + state.window_height) << "value " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Mach, DrumArtwork,
                         ::testing::Values(Drum{1, 10}, Drum{2, 11}),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("tenths")
                                                  : std::string("hundredths");
                         });

}  // namespace
}  // namespace flight_test
