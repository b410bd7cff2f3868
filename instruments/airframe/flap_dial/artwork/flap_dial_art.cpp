// Bitmaps of the flap position dial: the black backdrop, the face with its
// UP/10/20/30/40/DN marks aimed from the pointer's pivot at the points of
// the module's dial table, and the white pointer.
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "artwork/art.h"

namespace {

constexpr int kSize = 302;
constexpr art::Point kPivot = art::pixel_centre(153, 149);

struct ScaleMark {
  art::Point target;  // the dial table point the pointer tip aims at
  const char* text;
};

// The face marks sit where the pointer aims for each table value.
constexpr std::array<ScaleMark, 6> kMarks = {{
    {art::pixel_centre(153, 33), "UP"},
    {art::pixel_centre(218, 51), "10"},
    {art::pixel_centre(264, 106), "20"},
    {art::pixel_centre(264, 187), "30"},
    {art::pixel_centre(220, 239), "40"},
    {art::pixel_centre(153, 263), "DN"},
}};

const art::Colour kInk = art::grey(235);

double distance(art::Point a, art::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Just beyond the mark's table point, so that the label's nearest edge
// keeps the same gap from its mark whichever way the mark points.
double label_radius(const ScaleMark& m, double degrees, const art::Font& font) {
  constexpr double kGap = 5;
  const art::Point size = art::text_size(m.text, font);
  const double rad = degrees * std::numbers::pi / 180;
  const double half_extent = std::abs(std::cos(rad)) * size.x / 2 +
                             std::abs(std::sin(rad)) * size.y / 2;
  return distance(kPivot, m.target) + kGap + half_extent;
}

void draw_face(art::Canvas& face) {
  art::fill_disc(face, kPivot, 146, art::radial(art::grey(58), art::grey(38)));
  art::fill_ring(face, kPivot, 143, 147, art::solid(art::grey(95)));

  const art::Stroke mark{.width = 3, .colour = kInk};
  const art::Stroke between{.width = 2.5, .colour = kInk};
  const art::Font numerals{.size = 17, .bold = true};
  for (size_t i = 0; i < kMarks.size(); ++i) {
    const ScaleMark& m = kMarks[i];
    const double degrees = art::angle_to(kPivot, m.target);
    // Each labelled mark ends on its table point.
    art::tick_at(face, kPivot, m.target, 13, 0, mark);
    art::numeral(face, kPivot, label_radius(m, degrees, numerals), degrees,
                 m.text, numerals, kInk);
    if (i + 1 == kMarks.size()) break;
    // Halfway in value is halfway in angle: the pointer turns evenly
    // between neighbouring table points.
    const ScaleMark& next = kMarks[i + 1];
    const double mid = (degrees + art::angle_to(kPivot, next.target)) / 2;
    const double reach =
        (distance(kPivot, m.target) + distance(kPivot, next.target)) / 2;
    art::tick(face, kPivot, mid, reach - 20, reach, between);
  }

  const art::Font words{.size = 17, .bold = true};
  art::label(face, {78, 128}, "FLAPS", words, kInk);
  art::label(face, {78, 172}, "DEGREE", art::Font{.size = 14}, kInk);
  art::arc(face, kPivot, 22, 0, 360, {.width = 1.5, .colour = art::grey(130)});
}

void draw_pointer(art::Canvas& pointer) {
  art::needle(pointer, art::pixel_centre(6, 12),
              {.tip = 105, .tail = 0, .hub_width = 9, .tip_width = 1,
               .tail_width = 9, .hub_radius = 6, .colour = art::grey(245),
               .hub_colour = art::grey(45), .ridge = 0.1});
}

}  // namespace

ART_REGISTER(flap_dial) {
  art::Canvas backdrop(kSize, kSize);
  out.save_8bit(backdrop, "flap_dial_backdrop.bmp");

  art::Canvas face(kSize, kSize);
  draw_face(face);
  out.save_8bit(face, "flap_dial_face.bmp");

  art::Canvas pointer(112, 25);
  draw_pointer(pointer);
  out.save_8bit(pointer, "flap_needle.bmp");
}
