// Filled discs, rings and boxes with an optional gentle gradient.
#include "artwork/art.h"

#include <algorithm>
#include <numbers>

namespace art {
namespace {

// Builds the gradient pattern for a shape whose radial span is
// [inner, outer] around `centre` and whose vertical span is [top, bottom].
cairo_pattern_t* make_pattern(const Shade& s, Point centre, double inner, double outer,
                              double top, double bottom) {
  // A radial shade runs from a circle of radius inner to one of radius outer about the centre. A
  // vertical shade runs along x = 0 from top to bottom, so every column gets the same ramp. Stop 0
  // is from and stop 1 is to, alpha included, so translucent shades blend over what is beneath.
  cairo_pattern_t* p = s.kind == Shade::Kind::Radial
                           ? cairo_pattern_create_radial(centre.x, centre.y, inner, centre.x,
                                                         centre.y, outer)
                           : cairo_pattern_create_linear(0, top, 0, bottom);
  cairo_pattern_add_color_stop_rgba(p, 0, s.from.r, s.from.g, s.from.b, s.from.a);
  cairo_pattern_add_color_stop_rgba(p, 1, s.to.r, s.to.g, s.to.b, s.to.a);
  return p;
}

void fill_current_path(cairo_t* cr, const Shade& s, Point centre, double inner, double outer,
                       double top, double bottom) {
  // Fills with the gradient. cairo_fill consumes the path, so each helper starts a fresh one.
  cairo_pattern_t* p = make_pattern(s, centre, inner, outer, top, bottom);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

}  // namespace

void fill_disc(Canvas& c, Point centre, double radius, const Shade& shade) {
  cairo_t* cr = c.cr();
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  // A radial shade spans centre to rim; a vertical one spans the disc's full height.
  fill_current_path(cr, shade, centre, 0, radius, centre.y - radius, centre.y + radius);
}

void fill_ring(Canvas& c, Point centre, double inner_radius, double outer_radius,
               const Shade& shade) {
  cairo_t* cr = c.cr();
  // Save and restore keep the even-odd rule from reaching later fills on the shared context.
  cairo_save(cr);
  // Under even-odd, the inner circle is covered twice and stays unpainted, leaving only the
  // annulus.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, outer_radius, 0, 2 * std::numbers::pi);
  // A new sub-path stops Cairo from joining the end of the outer circle to the start of the inner
  // one with a line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre.x, centre.y, inner_radius, 0, 2 * std::numbers::pi);
  fill_current_path(cr, shade, centre, inner_radius, outer_radius, centre.y - outer_radius,
                    centre.y + outer_radius);
  cairo_restore(cr);
}

void fill_rect(Canvas& c, Rect r, double corner_radius, const Shade& shade) {
  cairo_t* cr = c.cr();
  // The corner radius is held between 0 and half the shorter side, so opposite corner arcs never
  // overlap. For example, a 20 by 10 box asked for radius 8 gets 5.
  const double k = std::clamp(corner_radius, 0.0, std::min(r.w, r.h) / 2);
  const double pi = std::numbers::pi;
  cairo_new_path(cr);
  // The corners go clockwise from the top right, each arc a quarter turn. With k at 0, each arc is
  // a single point and the path is a plain rectangle.
  cairo_arc(cr, r.x + r.w - k, r.y + k, k, -pi / 2, 0);
  cairo_arc(cr, r.x + r.w - k, r.y + r.h - k, k, 0, pi / 2);
  cairo_arc(cr, r.x + k, r.y + r.h - k, k, pi / 2, pi);
  cairo_arc(cr, r.x + k, r.y + k, k, pi, 3 * pi / 2);
  cairo_close_path(cr);
  const Point centre{r.x + r.w / 2, r.y + r.h / 2};
  // The radial shade reaches half the longer side, so on a non-square box its rim circle lies
  // beyond the shorter sides.
  fill_current_path(cr, shade, centre, 0, std::max(r.w, r.h) / 2, r.y, r.y + r.h);
}

void fill_polygon(Canvas& c, const std::vector<Point>& corners, const Shade& shade) {
  // Fewer than three corners draw nothing.
  if (corners.size() < 3) return;
  cairo_t* cr = c.cr();
  Point low = corners.front(), high = corners.front();
  cairo_new_path(cr);
  for (const Point& p : corners) {
    // With no current point, line_to acts as move_to, so the first corner starts the outline.
    cairo_line_to(cr, p.x, p.y);
    low = {std::min(low.x, p.x), std::min(low.y, p.y)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y)};
  }
  cairo_close_path(cr);
  // The shade comes from the bounding box. Corners spanning 0..10 by 0..4 give a radial centre of
  // (5, 2) and a radius of 5.
  const Point centre{(low.x + high.x) / 2, (low.y + high.y) / 2};
  fill_current_path(cr, shade, centre, 0, std::max(high.x - low.x, high.y - low.y) / 2, low.y,
                    high.y);
}

}  // namespace art
