// Masks, windows and digit drums.
#include "artwork/art.h"

#include <numbers>

namespace art {
namespace {

// Fills the current path exactly kMask: no antialiasing, so the mask holds
// only (1,1,1) inside and whatever was there (pure black) outside.
void fill_mask(cairo_t* cr) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, kMask.r / 255.0, kMask.g / 255.0, kMask.b / 255.0);
  cairo_fill(cr);
}

}  // namespace

void mask_rect(Canvas& c, Rect r) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  fill_mask(cr);
  cairo_restore(cr);
}

void mask_disc(Canvas& c, Point centre, double radius) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  fill_mask(cr);
  cairo_restore(cr);
}

void digit_strip(Canvas& c, Rect area, double cell_height, const std::vector<std::string>& labels,
                 const Font& font, Colour ink, Colour paper) {
  fill_rect(c, {area.x, area.y, area.w, cell_height * labels.size()}, 0, solid(paper));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Point centre{area.x + area.w / 2, area.y + cell_height * (i + 0.5)};
    label(c, centre, labels[i], font, ink);
  }
}

}  // namespace art
