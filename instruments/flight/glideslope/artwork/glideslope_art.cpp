// The glideslope indicator's bitmaps: the scale strip and the marker. Both
// are a few pixels across, so they are set pixel by pixel for crisp marks.
#include "artwork/art.h"

namespace {

constexpr int kStripWidth = 11, kStripHeight = 49;
// The marks, 10 pixels apart; the centre one is where the resting marker's
// middle row lies (slider rest at y 22, marker 5 rows high).
constexpr int kMarkRows[] = {4, 14, 24, 34, 44};

void draw_strip(const art::Output& out) {
  art::Canvas strip(kStripWidth, kStripHeight);
  for (int y = 0; y < kStripHeight; ++y) {
    strip.set_pixel(0, y, {150, 150, 150});
    for (int x = 1; x < kStripWidth; ++x) strip.set_pixel(x, y, {58, 58, 58});
  }
  for (std::size_t i = 0; i < std::size(kMarkRows); ++i) {
    const bool long_mark = i % 2 == 0;  // top, centre and bottom
    for (int x = long_mark ? 2 : 5; x < kStripWidth - 1; ++x)
      strip.set_pixel(x, kMarkRows[i], {250, 250, 250});
  }
  out.save_8bit(strip, "glideslope_strip.bmp");
}

// A yellow pointer pointing left at the scale, its tip on the middle row.
void draw_marker(const art::Output& out) {
  art::Canvas marker(5, 5);
  constexpr int first_column[] = {3, 1, 0, 1, 3};
  for (int y = 0; y < 5; ++y)
    for (int x = first_column[y]; x < 5; ++x) marker.set_pixel(x, y, {255, 214, 0});
  out.save_8bit(marker, "glideslope_marker.bmp");
}

}  // namespace

ART_REGISTER(glideslope) {
  draw_strip(out);
  draw_marker(out);
}
