// Bitmaps of the speedbrake lever indicator: the black backdrop (24-bit)
// and the lever's grip (8-bit): a light grey handle in the upper left with
// BRAKE running down its face, its stem leaving towards the lower right.
#include <numbers>

#include "instruments/airframe/lever_indicator/artwork/lever_art.h"

using lever_art::kLettering;

ART_REGISTER(speedbrake) {
  art::Canvas backdrop(53, 100);
  out.save_24bit(backdrop, "speedbrake_backdrop.bmp");

  art::Canvas grip(51, 53);
  cairo_t* cr = grip.cr();
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 9);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_move_to(cr, 16, 30);
  cairo_line_to(cr, 48, 50);
  cairo_stroke(cr);

  art::fill_rect(grip, {2, 1, 24, 44}, 5,
                 art::vertical(art::grey(225), art::grey(175)));
  cairo_save(cr);
  cairo_translate(cr, 14, 23);
  cairo_rotate(cr, std::numbers::pi / 2);  // the word reads from top to bottom
  art::label(grip, {0, 0}, "BRAKE", art::Font{.size = 11, .bold = true},
             kLettering);
  cairo_restore(cr);
  out.save_8bit(grip, "speedbrake_knob.bmp");
}
