// Radial marks and arcs in the needles' angle convention.
#include "artwork/art.h"

#include <numbers>

namespace art {
namespace {

// Leaves these settings on the context; the callers wrap it in save and restore so later drawing
// does not inherit them.
void apply(cairo_t* cr, const Stroke& s) {
  cairo_set_source_rgba(cr, s.colour.r, s.colour.g, s.colour.b, s.colour.a);
  cairo_set_line_width(cr, s.width);
  // Butt caps end exactly at the given points; round caps reach half the stroke width beyond each
  // end.
  cairo_set_line_cap(cr, s.round_caps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
}

void line(Canvas& c, Point a, Point b, const Stroke& s) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  apply(cr, s);
  cairo_new_path(cr);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void tick(Canvas& c, Point centre, double degrees, double inner_radius, double outer_radius,
          const Stroke& stroke) {
  line(c, polar(centre, inner_radius, degrees), polar(centre, outer_radius, degrees), stroke);
}

void ticks(Canvas& c, Point centre, double from_degrees, double to_degrees, int intervals,
           double inner_radius, double outer_radius, const Stroke& stroke, int skip_every) {
  if (intervals <= 0) return;
  // For example, -90 to 90 with 6 intervals gives a step of 30 and seven marks at -90, -60 ... 90;
  // skip_every 3 drops indices 0, 3 and 6.
  const double step = (to_degrees - from_degrees) / intervals;
  for (int i = 0; i <= intervals; ++i) {
    if (skip_every > 0 && i % skip_every == 0) continue;
    tick(c, centre, from_degrees + i * step, inner_radius, outer_radius, stroke);
  }
}

void tick_at(Canvas& c, Point pivot, Point target, double inward, double outward,
             const Stroke& stroke) {
  const double degrees = angle_to(pivot, target);
  // Both ends lie on the pivot-to-target direction: the negative radius reaches back towards the
  // pivot, the positive one goes beyond the target.
  line(c, polar(target, -inward, degrees), polar(target, outward, degrees), stroke);
}

void arc(Canvas& c, Point centre, double radius, double from_degrees, double to_degrees,
         const Stroke& stroke) {
  const double k = std::numbers::pi / 180.0;
  cairo_t* cr = c.cr();
  cairo_save(cr);
  apply(cr, stroke);
  cairo_new_path(cr);
  // Cairo draws clockwise in y-down space from the first angle to the second, adding full turns to
  // a smaller end angle. So -90 to -180 becomes -90 to 180 and draws three quarters of a circle.
  cairo_arc(cr, centre.x, centre.y, radius, from_degrees * k, to_degrees * k);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace art
