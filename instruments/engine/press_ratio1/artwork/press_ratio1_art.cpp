// Pressure ratio dial: .8 at about two o'clock, clockwise through 1.0 to
// 2.4, a heavy mark at the bottom (1.5) and a heavy unnumbered mark at the
// top (2.6). Long marks stand at every table point (the one for 0 ends the
// unmarked sector from the top mark to .8); short marks lie about 7.5
// degrees apart from .8 to the top mark.
#include <cmath>
#include <cstdio>

#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/press_ratio1/pr1_points.h"

namespace {

constexpr art::Point kPivot = dial_art::pixel_centre(151, 151);
constexpr std::span<const dial::ScalePoint> kPoints = pr1_points;

double degrees_between(std::size_t i) {
  using dial_art::scale_spot;
  return scale_spot(kPivot, kPoints, kPoints[i + 1].value).degrees -
         scale_spot(kPivot, kPoints, kPoints[i].value).degrees;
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
    value_numeral(face, kPivot, kPoints, kPoints[i].value, 33, text, font);
  }
}

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_bezel_and_disc(face, dial_art::default_disc());
  draw_scale(face);
  art::label(face, {dial_art::kFaceCentre.x, dial_art::kFaceCentre.y - 50},
             "PRESS RATIO", dial_art::lettering_font(14), dial_art::kLettering);
  dial_art::save_face(out, face);
}

// 112 x 17, pivot (6, 8): a small hub and a white pointer to the right.
void save_needle(const art::Output& out) {
  art::Canvas pointer(112, 17);
  const art::Point hub{6.5, 8.5};
  art::needle(pointer, hub, {.tip = 105, .hub_width = 6, .tip_width = 1.2,
                             .point_length = 12, .shoulder_width = 4,
                             .colour = art::grey(246)});
  art::fill_disc(pointer, hub, 6, art::radial(art::grey(150), art::grey(76)));
  out.save_8bit(pointer, "pr1_needle.bmp");
}

}  // namespace

ART_REGISTER(press_ratio1) {
  save_face(out);
  save_needle(out);
}
