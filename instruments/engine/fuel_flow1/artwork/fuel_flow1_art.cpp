// Fuel flow dial: numerals 1 to 12 (thousands of pounds per hour) outside a
// ring of marks that an orbiting arrowhead points at, the FUEL FLOW and
// PPH X 1000 lettering inside, and the framed FUEL USED readout window.
#include <string>

#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/fuel_flow1/ff1_points.h"

namespace {

constexpr art::Point kPivot = dial_art::kFaceCentre;
constexpr std::span<const dial::ScalePoint> kPoints = ff1_points;

// The white frame round the readout box (101, 146, 105 x 36).
constexpr art::Rect kReadoutFrame{90, 141, 119, 45};

void draw_scale(art::Canvas& face) {
  using namespace dial_art;
  // The arrowhead's tip orbits at 107 pixels; the marks start just outside.
  point_marks(face, kPivot, kPoints, 8, 4, {3.4, kInk});
  value_marks(face, kPivot, kPoints, 1500, 11500, 1000, 1, 4, {2.0, kInk});
  // The marks of 11 and 12 stand only 14 degrees apart, where two-digit
  // numerals need more: 11 leans a little toward 10 and 12 a little past
  // the scale's end.
  const art::Font font = numeral_font(14);
  for (int k = 1; k <= 12; ++k) {
    const ScaleSpot spot = scale_spot(kPivot, kPoints, k * 1000.0);
    const double lean = k == 11 ? -4 : k == 12 ? 4 : 0;
    art::numeral(face, kPivot, spot.radius + 13, spot.degrees + lean, std::to_string(k), font,
                 kInk);
  }
}

void draw_lettering(art::Canvas& face) {
  using namespace dial_art;
  const double x = kFaceCentre.x;
  art::label(face, {x, 88}, "FUEL FLOW", lettering_font(14), kLettering);
  art::label(face, {x, 106}, "PPH X 1000", lettering_font(11), kLettering);
  art::label(face, {x, 130}, "FUEL USED", lettering_font(11), kLettering);
  art::label(face, {x, 198}, "POUNDS", lettering_font(11), kLettering);
}

void draw_readout_frame(art::Canvas& face) {
  const art::Rect f = kReadoutFrame;
  art::fill_rect(face, f, 2, art::solid(art::grey(236)));
  art::fill_rect(face, {f.x + 3, f.y + 3, f.w - 6, f.h - 6}, 1,
                 art::solid(art::rgb(8, 8, 9)));
}

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_bezel_and_disc(face, dial_art::default_disc());
  draw_scale(face);
  draw_lettering(face);
  draw_readout_frame(face);
  dial_art::save_face(out, face);
}

// A white arrowhead pointing right (tip at the right end, on the hub's row)
// with a dark line along its middle rows.
void save_needle(const art::Output& out) {
  art::Canvas arrow = art::pointer_canvas(ff1_needle_bitmap);
  cairo_t* cr = arrow.cr();
  cairo_new_path(cr);
  cairo_move_to(cr, 0.5, 0.5);
  cairo_line_to(cr, 27.9, 12.5);
  cairo_line_to(cr, 0.5, 24.5);
  cairo_line_to(cr, 6, 12.5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.95);
  cairo_fill(cr);
  art::fill_rect(arrow, {5, 11.5, 19, 2}, 0, art::solid(art::grey(40)));
  out.save_8bit(arrow, "ff1_needle.bmp");
}

}  // namespace

ART_REGISTER(fuel_flow1) {
  dial_art::save_base(out);
  save_face(out);
  save_needle(out);
}
