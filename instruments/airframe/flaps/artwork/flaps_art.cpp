// Bitmaps of the flap lever indicator: the black backdrop (8-bit) and the
// FLAP knob seen from the front (24-bit): a light grey block with the
// darker lever stem along its left edge.
#include "instruments/airframe/lever_indicator/artwork/lever_art.h"

using lever_art::kLettering;

ART_REGISTER(flaps) {
  art::Canvas backdrop(101, 220);
  out.save_8bit(backdrop, "flaps_backdrop.bmp");

  art::Canvas knob(90, 106);
  art::fill_rect(knob, {0, 0, 16, 106}, 2,
                 art::vertical(art::grey(120), art::grey(80)));
  art::fill_rect(knob, {10, 18, 78, 70}, 6,
                 art::vertical(art::grey(225), art::grey(170)));
  art::fill_rect(knob, {14, 22, 70, 62}, 4,
                 art::vertical(art::grey(205), art::grey(185)));
  art::label(knob, {49, 53}, "FLAP", art::Font{.size = 22, .bold = true},
             kLettering);
  out.save_24bit(knob, "flaps_knob.bmp");
}
