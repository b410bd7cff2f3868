// Bitmaps of the stall warning light: the black backdrop, the all-black
// picture of the dark state, and the red word STALL slanted from the lower
// left corner to the upper right corner.
#include <cmath>

#include "artwork/art.h"

namespace {

constexpr int kWidth = 58;
constexpr int kHeight = 45;

}  // namespace

ART_REGISTER(stall) {
  art::Canvas backdrop(kWidth, kHeight);
  out.save_8bit(backdrop, "stall_backdrop.bmp");
  art::Canvas dark(kWidth, kHeight);
  out.save_8bit(dark, "stall_lamp_dark.bmp");

  art::Canvas word(kWidth, kHeight);
  cairo_t* cr = word.cr();
  cairo_save(cr);
  cairo_translate(cr, kWidth / 2.0, kHeight / 2.0);
  cairo_rotate(cr, std::atan2(-double(kHeight), double(kWidth)));
  art::label(word, {0, 0}, "STALL", art::Font{.size = 16, .bold = true},
             art::rgb(235, 20, 20));
  cairo_restore(cr);
  out.save_8bit(word, "stall_lamp_lit.bmp");
}
