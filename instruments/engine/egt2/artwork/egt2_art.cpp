// Exhaust gas temperature dial: numerals 0 to 9 (hundreds of degrees
// Celsius) from the lower right, through the bottom and the left, to 9 at
// the top; a yellow band and a red limit mark near 6.
//
// The pointer's table points lie 112.5 degrees Celsius apart, so they fall
// between the hundreds: the hundreds carry long marks and numerals where the
// table places their values, the fifties short marks, and every table point
// has an index mark of its own outside the scale's baseline.
#include <string>

#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/egt2/egt2_points.h"

namespace {

constexpr art::Point kPivot = dial_art::pixel_centre(egt2_pivot_x, egt2_pivot_y);
constexpr std::span<const dial::ScalePoint> kPoints = egt2_points;
constexpr double kHundred = egt2_raw_per_hundred_celsius;

void draw_scale(art::Canvas& face) {
  using namespace dial_art;
  const double top = 9 * kHundred;
  // The scale's baseline runs through the table points; the hundreds and
  // fifties hang inside it, the table points' index marks stand outside it.
  value_band(face, kPivot, kPoints, 0, top, -0.8, 0.8, kInk);
  value_band(face, kPivot, kPoints, 5.5 * kHundred, 6.2 * kHundred, 2, 9,
             kCautionYellow);
  value_marks(face, kPivot, kPoints, 0, top, kHundred, 17, 0.5, {3.2, kInk});
  value_marks(face, kPivot, kPoints, 0.5 * kHundred, 8.5 * kHundred, kHundred,
              9, 0.5, {1.8, kInk});
  point_marks(face, kPivot, kPoints, 1, 7, {2.2, kInk});
  value_mark(face, kPivot, kPoints, 6.2 * kHundred, 17, 10, {4.0, kWarningRed});
  // The scale is compressed at its start: the marks of 1 and 2 stand only
  // 10 degrees apart. The 0 stands a little past the scale's start, and the
  // 1 and the 2 share the arc from there to the 3 evenly, a few degrees off
  // their marks, so that no two numerals crowd.
  const art::Font font = numeral_font(16);
  const double zero = scale_spot(kPivot, kPoints, 0).degrees - 6;
  const double three = scale_spot(kPivot, kPoints, 3 * kHundred).degrees;
  for (int k = 0; k <= 9; ++k) {
    const ScaleSpot spot = scale_spot(kPivot, kPoints, k * kHundred);
    const double degrees = k <= 2 ? zero + (three - zero) * k / 3 : spot.degrees;
    art::numeral(face, kPivot, spot.radius - 30, degrees, std::to_string(k), font, kInk);
  }
}

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_bezel_and_disc(face, dial_art::default_disc());
  draw_scale(face);
  art::label(face, {dial_art::kFaceCentre.x + 22, dial_art::kFaceCentre.y - 44},
             "EXH TEMP", dial_art::lettering_font(15), dial_art::kLettering);
  art::label(face, {dial_art::kFaceCentre.x + 22, dial_art::kFaceCentre.y - 24},
             "°C X 100", dial_art::lettering_font(12), dial_art::kLettering);
  dial_art::save_face(out, face);
}

// A white pointer from a dark round hub.
void save_needle(const art::Output& out) {
  art::save_pointer(out, egt2_needle_bitmap,
                    {.tip = 98, .hub_width = 7, .tip_width = 1.2, .point_length = 10,
                     .shoulder_width = 4, .colour = art::grey(246)},
                    {{12, art::solid(art::grey(84))},
                     {10.8, art::radial(art::grey(54), art::grey(24))}},
                    "egt2_needle.bmp");
}

}  // namespace

ART_REGISTER(egt2) {
  dial_art::save_base(out);
  save_face(out);
  save_needle(out);
}
