// Shared round-dial drawing; see dial_art.h.
#include "instruments/engine/dial_template/artwork/dial_art.h"

#include <cmath>
#include <vector>

namespace dial_art {
namespace {

constexpr double kBezelOuter = 150;
constexpr double kBezelInner = 139;

struct PointAngle {
  double value, degrees, radius;
};

// std::remainder with 360 gives the signed short way round, within -180 to 180: from 350 to 10 it
// is +20, and from 10 to 350 it is -20.
double shortest_step(double from, double to) {
  return std::remainder(to - from, 360.0);
}

// Point directions made continuous in the table's own sense of turn, as the
// host does before it interpolates.
std::vector<PointAngle> unwrapped(art::Point pivot,
                                  std::span<const dial::ScalePoint> points) {
  std::vector<PointAngle> out;
  // The sum of the short steps gives the table's overall sense of turn. Only its sign is used
  // below. At zero, every step stays the short one.
  double turn = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const art::Point p = pixel_centre(points[i]);
    out.push_back({points[i].value, art::angle_to(pivot, p),
                   std::hypot(p.x - pivot.x, p.y - pivot.y)});
    if (i > 0) turn += shortest_step(out[i - 1].degrees, out[i].degrees);
  }
  for (std::size_t i = 1; i < out.size(); ++i) {
    double step = shortest_step(out[i - 1].degrees, out[i].degrees);
    // A step against the overall sense is taken the long way. In a table turning positive, a step
    // of -170 becomes +190, so the directions change steadily one way.
    if (turn > 0 && step < 0) step += 360;
    if (turn < 0 && step > 0) step -= 360;
    // Directions build up from the first point and may pass 360 or go below 0. This lets
    // scale_spot interpolate between neighbours with no wrap.
    out[i].degrees = out[i - 1].degrees + step;
  }
  return out;
}

}  // namespace

void save_base(const art::Output& out) {
  out.save_8bit(art::Canvas(kSize, kSize), "dial_base.bmp");
}

art::Shade default_disc() {
  return art::radial(art::rgb(40, 42, 46), art::rgb(20, 21, 24));
}

// Each fill paints over the one before. The case disc comes first, then the light ring at 147 to
// 149 and the lip at 138 to 142. The disc comes last and covers everything inside 138.
void draw_bezel_and_disc(art::Canvas& face, const art::Shade& disc) {
  // Brushed case lit from above, a lip shaded the other way, then the dial
  // sunk inside it.
  art::fill_disc(face, kFaceCentre, kBezelOuter,
                 art::vertical(art::grey(118), art::grey(36)));
  art::fill_ring(face, kFaceCentre, kBezelOuter - 3, kBezelOuter - 1,
                 art::vertical(art::grey(156), art::grey(50)));
  art::fill_ring(face, kFaceCentre, kBezelInner - 1, kBezelInner + 3,
                 art::vertical(art::grey(24), art::grey(96)));
  art::fill_disc(face, kFaceCentre, kBezelInner - 1, disc);
}

// The table is rebuilt on every call. Points must be non-empty and in rising value order.
ScaleSpot scale_spot(art::Point pivot, std::span<const dial::ScalePoint> points,
                     double value) {
  const std::vector<PointAngle> table = unwrapped(pivot, points);
  if (value <= table.front().value)
    return {table.front().degrees, table.front().radius};
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (value <= table[i].value) {
      const PointAngle& a = table[i - 1];
      const PointAngle& b = table[i];
      // The earlier test or loop pass already returned for value <= a.value, so b.value > a.value
      // here and t lies in (0, 1]. With the EGT points, 952.5 gives t = 0.5 between 0 and 1905.
      const double t = (value - a.value) / (b.value - a.value);
      return {a.degrees + t * (b.degrees - a.degrees),
              a.radius + t * (b.radius - a.radius)};
    }
  }
  // Values above the last point rest on it.
  return {table.back().degrees, table.back().radius};
}

void value_mark(art::Canvas& face, art::Point pivot,
                std::span<const dial::ScalePoint> points, double value,
                double inward, double outward, const art::Stroke& stroke) {
  const ScaleSpot spot = scale_spot(pivot, points, value);
  // The mark runs along the needle's direction, from inward pixels inside the interpolated radius
  // to outward pixels beyond it.
  art::tick(face, pivot, spot.degrees, spot.radius - inward,
            spot.radius + outward, stroke);
}

void value_marks(art::Canvas& face, art::Point pivot,
                 std::span<const dial::ScalePoint> points, double from,
                 double to, double step, double inward, double outward,
                 const art::Stroke& stroke) {
  // The count is rounded so that float error cannot drop the last mark. For example, 5 to 105 by
  // 10 gives 10, so 11 marks. Each value is from + i * step, so errors do not pile up.
  const int count = static_cast<int>(std::lround((to - from) / step));
  for (int i = 0; i <= count; ++i)
    value_mark(face, pivot, points, from + i * step, inward, outward, stroke);
}

void point_marks(art::Canvas& face, art::Point pivot,
                 std::span<const dial::ScalePoint> points, double inward,
                 double outward, const art::Stroke& stroke) {
  // Each mark is aimed at the point's own pixel centre, not an interpolated spot.
  for (const dial::ScalePoint& p : points)
    art::tick_at(face, pivot, pixel_centre(p), inward, outward, stroke);
}

void value_numeral(art::Canvas& face, art::Point pivot,
                   std::span<const dial::ScalePoint> points, double value,
                   double inset, std::string_view text, const art::Font& font,
                   art::Colour colour) {
  const ScaleSpot spot = scale_spot(pivot, points, value);
  art::numeral(face, pivot, spot.radius - inset, spot.degrees, text, font,
               colour);
}

void value_band(art::Canvas& face, art::Point pivot,
                std::span<const dial::ScalePoint> points, double from,
                double to, double inner, double outer, art::Colour colour) {
  // The band is one polygon: 49 samples along the outer edge going forward, then the inner edge
  // coming back. Both edges follow the interpolated radius, so the band bends with the scale.
  constexpr int kSteps = 48;
  cairo_t* cr = face.cr();
  // Saving and restoring the cairo state keeps this path and source colour from leaking into later
  // drawing.
  cairo_save(cr);
  cairo_new_path(cr);
  for (int i = 0; i <= kSteps; ++i) {
    const ScaleSpot s = scale_spot(pivot, points, from + (to - from) * i / kSteps);
    const art::Point p = art::polar(pivot, s.radius + outer, s.degrees);
    cairo_line_to(cr, p.x, p.y);
  }
  for (int i = kSteps; i >= 0; --i) {
    const ScaleSpot s = scale_spot(pivot, points, from + (to - from) * i / kSteps);
    const art::Point p = art::polar(pivot, s.radius + inner, s.degrees);
    cairo_line_to(cr, p.x, p.y);
  }
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  cairo_fill(cr);
  cairo_restore(cr);
}

art::Font numeral_font(double size) {
  return {.family = "Liberation Sans", .size = size, .bold = true};
}

art::Font lettering_font(double size) {
  return {.family = "DejaVu Sans", .size = size, .bold = true,
          .condensed = true};
}

void save_face(const art::Output& out, const art::Canvas& face) {
  out.save_8bit(face, "dial_face.bmp");
}

}  // namespace dial_art
