// Bitmaps of the stall warning light: the black backdrop, the all-black
// picture of the dark state, and the lit lamp: the red word STALL slanted
// from the lower left corner to the upper right corner.
#include <cmath>

#include "artwork/art.h"

namespace {

constexpr int kWidth = 58;
constexpr int kHeight = 45;

// The lit lamp's dark glass, glowing faintly red round the word. It fills
// the whole picture, so the word's antialiased edges blend into the glass
// rather than into pure black, which is not drawn under the lamp's draw
// flags: edges blended into it would leave a ragged dark fringe over
// whatever lies behind the gauge.
void draw_lit_glass(art::Canvas& lamp) {
  art::fill_rect(lamp, {0, 0, kWidth, kHeight}, 0,
                 art::radial(art::rgb(64, 10, 8), art::rgb(20, 4, 4)));
}

void draw_word(art::Canvas& lamp) {
  cairo_t* cr = lamp.cr();
  cairo_save(cr);
  cairo_translate(cr, kWidth / 2.0, kHeight / 2.0);
  cairo_rotate(cr, std::atan2(-double(kHeight), double(kWidth)));
  art::label(lamp, {0, 0}, "STALL", art::Font{.size = 16, .bold = true},
             art::rgb(235, 20, 20));
  cairo_restore(cr);
}

}  // namespace

ART_REGISTER(stall) {
  art::Canvas backdrop(kWidth, kHeight);
  out.save_8bit(backdrop, "stall_backdrop.bmp");
  art::Canvas dark(kWidth, kHeight);
  out.save_8bit(dark, "stall_lamp_dark.bmp");

  art::Canvas lit(kWidth, kHeight);
  draw_lit_glass(lit);
  draw_word(lit);
  out.save_8bit(lit, "stall_lamp_lit.bmp");
}
