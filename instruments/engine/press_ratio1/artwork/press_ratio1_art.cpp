// Pressure ratio dial: .8 at about two o'clock, clockwise through 1.0 to
// 2.4, a heavy mark at the bottom (1.5) and a heavy unnumbered mark at the
// top (2.6). Long marks stand at every table point (the one for 0 ends the
// unmarked sector from the top mark to .8); short marks lie about 7.5
// degrees apart from .8 to the top mark.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/press_ratio1/pr1_points.h"

namespace {

constexpr art::Point kPivot = dial_art::kFaceCentre;
constexpr std::span<const dial::ScalePoint> kPoints = pr1_points;

double degrees_between(std::size_t i) {
  using dial_art::scale_spot;
  return scale_spot(kPivot, kPoints, kPoints[i + 1].value).degrees -
         scale_spot(kPivot, kPoints, kPoints[i].value).degrees;
}

// The pointer runs from the pivot to beyond the marks, so a numeral on the
// line to its mark would be covered whenever the pointer reads that value.
// Each numeral therefore stands inside the ring of marks but just beside the
// line to its mark, on the upper side of it (numerals on both halves of the
// dial move away from the heavy bottom mark, where the pointer rests in
// cruise): its ink clears the pointer, which is at most 6 px wide, by a few
// pixels.
void numeral_beside_mark(art::Canvas& face, double value, const char* text,
                         const art::Font& font) {
  constexpr double kPointerHalfWidth = 3, kClearance = 3;
  constexpr double kInset = 17;  // from the scale to the numeral's ink
  const dial_art::ScaleSpot spot = dial_art::scale_spot(kPivot, kPoints, value);
  const double radians = spot.degrees * std::numbers::pi / 180;
  const art::Point along{std::cos(radians), std::sin(radians)};
  art::Point across{-along.y, along.x};
  if (across.y > 0) across = {-across.x, -across.y};
  const art::Point ink = art::text_size(text, font);
  const double half_across =
      std::abs(across.x) * ink.x / 2 + std::abs(across.y) * ink.y / 2;
  const double half_along =
      std::abs(along.x) * ink.x / 2 + std::abs(along.y) * ink.y / 2;
  const double aside = half_across + kPointerHalfWidth + kClearance;
  const double out = spot.radius - kInset - half_along;
  art::label(face,
             {kPivot.x + along.x * out + across.x * aside,
              kPivot.y + along.y * out + across.y * aside},
             text, font, dial_art::kInk);
}

void draw_scale(art::Canvas& face) {
  using namespace dial_art;
  const art::Stroke long_mark{3.4, kInk};
  const art::Stroke heavy_mark{7.0, kInk};
  // Short marks: each interval from .8 up divided into steps of about 7.5
  // degrees.
  for (std::size_t i = 1; i + 1 < kPoints.size(); ++i) {
    const int parts = static_cast<int>(std::lround(degrees_between(i) / 7.5));
    const double step = (kPoints[i + 1].value - kPoints[i].value) / parts;
    value_marks(face, kPivot, kPoints, kPoints[i].value, kPoints[i + 1].value,
                step, 8, 5, {1.8, kInk});
  }
  point_marks(face, kPivot, kPoints.first(kPoints.size() - 1), 17, 5,
              long_mark);
  art::tick_at(face, kPivot, pixel_centre(kPoints.back()), 20, 6, heavy_mark);
  value_mark(face, kPivot, kPoints, 1.5 * pr1_raw_per_ratio, 20, 6, heavy_mark);
  const art::Font font = numeral_font(18);
  for (std::size_t i = 1; i + 1 < kPoints.size(); ++i) {
    const double ratio = kPoints[i].value / pr1_raw_per_ratio;
    char text[8];
    std::snprintf(text, sizeof text, ratio < 1 ? ".%.0f" : "%.1f",
                  ratio < 1 ? ratio * 10 : ratio);
    numeral_beside_mark(face, kPoints[i].value, text, font);
  }
}

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_bezel_and_disc(face, dial_art::default_disc());
  draw_scale(face);
  // Stacked a little left of the pivot: the pointer at rest (ratio 0) leans
  // up to the right and would cross one long line of lettering.
  const art::Point lettering{dial_art::kFaceCentre.x - 6, dial_art::kFaceCentre.y - 50};
  art::label(face, {lettering.x, lettering.y - 8}, "PRESS",
             dial_art::lettering_font(14), dial_art::kLettering);
  art::label(face, {lettering.x, lettering.y + 8}, "RATIO",
             dial_art::lettering_font(14), dial_art::kLettering);
  dial_art::save_face(out, face);
}

// A small hub and a white pointer to the right.
void save_needle(const art::Output& out) {
  art::save_pointer(out, pr1_needle_bitmap,
                    {.tip = 105, .hub_width = 6, .tip_width = 1.2, .point_length = 12,
                     .shoulder_width = 4, .colour = art::grey(246)},
                    {{6, art::radial(art::grey(150), art::grey(76))}}, "pr1_needle.bmp");
}

}  // namespace

ART_REGISTER(press_ratio1) {
  save_face(out);
  save_needle(out);
}
