// Needle blades drawn along +x from the hub.
#include "artwork/art.h"

#include <algorithm>
#include <numbers>

namespace art {
namespace {

Colour scaled(Colour c, double factor) {
  return {std::clamp(c.r * factor, 0.0, 1.0), std::clamp(c.g * factor, 0.0, 1.0),
          std::clamp(c.b * factor, 0.0, 1.0), c.a};
}

// The outline of the blade, or of its upper half (y <= hub) only.
void blade_path(cairo_t* cr, Point hub, const NeedleShape& s, bool upper_half_only) {
  cairo_new_path(cr);
  cairo_move_to(cr, hub.x - s.tail, hub.y - s.tail_width / 2);
  cairo_line_to(cr, hub.x, hub.y - s.hub_width / 2);
  const double shoulder = s.tip - s.point_length;
  if (s.point_length > 0) cairo_line_to(cr, hub.x + shoulder, hub.y - s.shoulder_width / 2);
  cairo_line_to(cr, hub.x + s.tip, hub.y - s.tip_width / 2);
  if (upper_half_only) {
    cairo_line_to(cr, hub.x + s.tip, hub.y);
    cairo_line_to(cr, hub.x - s.tail, hub.y);
  } else {
    cairo_line_to(cr, hub.x + s.tip, hub.y + s.tip_width / 2);
    if (s.point_length > 0) cairo_line_to(cr, hub.x + shoulder, hub.y + s.shoulder_width / 2);
    cairo_line_to(cr, hub.x, hub.y + s.hub_width / 2);
    cairo_line_to(cr, hub.x - s.tail, hub.y + s.tail_width / 2);
  }
  cairo_close_path(cr);
}

void fill_with(cairo_t* cr, Colour c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_fill(cr);
}

}  // namespace

void needle(Canvas& c, Point hub, const NeedleShape& s) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  // The whole blade in the darker shade first, then the lit upper half over
  // it, so the seam along the axis never lets the black background through.
  blade_path(cr, hub, s, false);
  fill_with(cr, scaled(s.colour, 1 - s.ridge / 2));
  blade_path(cr, hub, s, true);
  fill_with(cr, scaled(s.colour, 1 + s.ridge / 2));
  if (s.hub_radius > 0) {
    fill_disc(c, hub, s.hub_radius, radial(scaled(s.hub_colour, 1.15), scaled(s.hub_colour, 0.8)));
  }
  cairo_restore(cr);
}

void save_pointer(const Output& out, const geometry::Pointer& p, const NeedleShape& shape,
                  std::initializer_list<Boss> bosses, const std::string& file_name) {
  Canvas c = pointer_canvas(p);
  needle(c, hub_of(p), shape);
  for (const Boss& boss : bosses) fill_disc(c, hub_of(p), boss.radius, boss.shade);
  out.save_8bit(c, file_name);
}

}  // namespace art
