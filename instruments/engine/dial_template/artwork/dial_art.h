// Drawing shared by every round dial: the all-black base, the bezel and
// face disc, and scales laid out on a needle's calibration points.
//
// Scales are placed through the same points the module's needle uses, and
// between points by the same rule the host turns the needle by (angle in
// proportion to value), so every numeral and mark stands where the needle
// points for its value.
#pragma once
#include <span>
#include <string_view>

#include "artwork/art.h"
#include "instruments/engine/dial_template/scale_point.h"

namespace dial_art {

inline constexpr int kSize = dial::size;
inline constexpr art::Point kFaceCentre = art::pixel_centre(dial::centre_x, dial::centre_y);

inline const art::Colour kInk = art::rgb(242, 242, 238);
inline const art::Colour kLettering = art::rgb(214, 216, 220);
inline const art::Colour kLimitOrange = art::rgb(255, 140, 24);
inline const art::Colour kCautionYellow = art::rgb(250, 214, 40);
inline const art::Colour kWarningRed = art::rgb(228, 36, 32);

using art::pixel_centre;
// The centre of the background pixel a scale point names.
constexpr art::Point pixel_centre(const dial::ScalePoint& p) {
  return art::pixel_centre(p.x, p.y);
}

// dial_base.bmp: the all-black picture that only sets the gauge's size.
void save_base(const art::Output& out);

// A face canvas with the metal bezel and the dark disc inside it; pure black
// outside the bezel.
void draw_bezel_and_disc(art::Canvas& face, const art::Shade& disc);
art::Shade default_disc();

// Where a needle at `pivot` points for `value` on `points`: its direction
// and the distance of the scale there (both interpolated between the
// neighbouring points; values outside the table lie on the end points).
struct ScaleSpot {
  double degrees = 0;
  double radius = 0;
};
ScaleSpot scale_spot(art::Point pivot, std::span<const dial::ScalePoint> points,
                     double value);

// A radial mark at a value, from `inward` pixels inside to `outward`
// pixels outside the scale there.
void value_mark(art::Canvas& face, art::Point pivot,
                std::span<const dial::ScalePoint> points, double value,
                double inward, double outward, const art::Stroke& stroke);
// Marks at every `step` of value from `from` to `to` inclusive.
void value_marks(art::Canvas& face, art::Point pivot,
                 std::span<const dial::ScalePoint> points, double from,
                 double to, double step, double inward, double outward,
                 const art::Stroke& stroke);
// A mark through each calibration point itself (so the point's pixel is
// inked whatever the interpolation).
void point_marks(art::Canvas& face, art::Point pivot,
                 std::span<const dial::ScalePoint> points, double inward,
                 double outward, const art::Stroke& stroke);
// A numeral `inset` pixels inside the scale at `value`.
void value_numeral(art::Canvas& face, art::Point pivot,
                   std::span<const dial::ScalePoint> points, double value,
                   double inset, std::string_view text, const art::Font& font,
                   art::Colour colour = kInk);
// A coloured band along the scale from one value to another, between the
// two distances from the scale (negative = inside).
void value_band(art::Canvas& face, art::Point pivot,
                std::span<const dial::ScalePoint> points, double from,
                double to, double inner, double outer, art::Colour colour);

art::Font numeral_font(double size);
art::Font lettering_font(double size);

void save_face(const art::Output& out, const art::Canvas& face);

}  // namespace dial_art
