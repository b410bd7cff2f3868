// Left tank quantity dial: numerals 0 to 10 (thousands) on the pointer's
// table points, clockwise from the lower left over the top to the lower
// right, a long mark every half unit and short marks between, lettered
// FUEL QUANTITY and X 1000 below the pivot, where the needle never passes
// between empty and full.
#include <string>

#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/fuel/left_tank/left_fuel_points.h"

namespace {

constexpr art::Point kPivot = dial_art::kFaceCentre;
constexpr std::span<const dial::ScalePoint> kPoints = left_fuel_points;

// Percent of the full-scale reference per unit on the face.
constexpr double kUnit = 10.0;

void draw_scale(art::Canvas& face) {
  using namespace dial_art;
  const double half = kUnit / 2;
  value_marks(face, kPivot, kPoints, half / 2, 100 - half / 2, half, 7, 5,
              {1.8, kInk});
  value_marks(face, kPivot, kPoints, 0, 100, half, 12, 5, {2.6, kInk});
  point_marks(face, kPivot, kPoints, 17, 5, {3.6, kInk});
  const art::Font font = numeral_font(19);
  for (const dial::ScalePoint& p : kPoints)
    value_numeral(face, kPivot, kPoints, p.value, 34,
                  std::to_string(static_cast<int>(p.value / kUnit)), font);
}

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_bezel_and_disc(face, dial_art::default_disc());
  draw_scale(face);
  art::label(face, {dial_art::kFaceCentre.x, 186}, "FUEL", dial_art::lettering_font(11),
             dial_art::kLettering);
  art::label(face, {dial_art::kFaceCentre.x, 201}, "QUANTITY", dial_art::lettering_font(10),
             dial_art::kLettering);
  art::label(face, {dial_art::kFaceCentre.x, 236}, "X 1000",
             dial_art::lettering_font(13), dial_art::kLettering);
  dial_art::save_face(out, face);
}

// White, broad round the pivot, tapering to a point at the right end.
void save_needle(const art::Output& out) {
  art::save_pointer(out, left_fuel_needle_bitmap,
                    {.tip = 98, .tail = 13, .hub_width = 12, .tip_width = 0, .tail_width = 8,
                     .colour = art::grey(246)},
                    {{10.5, art::radial(art::grey(250), art::grey(210))},
                     {2.5, art::solid(art::grey(90))}},
                    "left_fuel_needle.bmp");
}

}  // namespace

ART_REGISTER(left_tank) {
  dial_art::save_base(out);
  save_face(out);
  save_needle(out);
}
