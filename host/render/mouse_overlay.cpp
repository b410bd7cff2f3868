#include "host/render/mouse_overlay.h"

#include <pango/pangocairo.h>

#include "host/pe/hex.h"

namespace gh::render {
namespace {

constexpr double label_pixels = 10.0;  // label font size in output pixels

void outline(cairo_t* cr, const MouseArea& area) {
  cairo_save(cr);
  // Stroke in output pixels so lines stay thin at any scale.
  double x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
  cairo_set_line_width(cr, 1.0);
  if (area.is_parent) {
    const double dash[] = {4.0, 3.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 0.9);
  } else if (area.function) {
    cairo_set_source_rgba(cr, 1.0, 0.2, 1.0, 0.95);
  } else {
    cairo_set_source_rgba(cr, 0.1, 0.9, 1.0, 0.95);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Children are labelled at their top-left corner, parents at their
// bottom-left corner, so a parent's label does not cover its first child's.
void label(cairo_t* cr, const MouseArea& area, const std::string& text) {
  cairo_save(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, label_pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);

  double x = area.x, y = area.is_parent ? area.y + area.height : area.y;
  cairo_user_to_device(cr, &x, &y);
  cairo_identity_matrix(cr);
  pango_cairo_update_layout(cr, layout);
  x += 2;
  y = area.is_parent ? y - h - 2 : y + 2;
  cairo_rectangle(cr, x, y, w + 2, h);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  cairo_fill(cr);
  cairo_move_to(cr, x + 1, y);
  cairo_set_source_rgb(cr, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_restore(cr);
}

}  // namespace

std::string mouse_area_label(const MouseArea& area) {
  std::string text;
  if (!area.is_parent) {
    text = area.function ? "fn" : area.event_id ? "ev " + hex(area.event_id) : "no action";
    text += "\ncursor " + std::to_string(area.cursor);
  }
  if (area.help_id) text += (text.empty() ? "" : "\n") + std::string("help ") + hex(area.help_id);
  return text;
}

void draw_mouse_overlay(cairo_t* cr, const std::vector<MouseArea>& areas) {
  // Labels can be wider than small areas; outlines go on top so every
  // area's edge stays visible.
  for (const MouseArea& area : areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    const std::string text = mouse_area_label(area);
    if (!text.empty()) label(cr, area, text);
  }
  for (const MouseArea& area : areas)
    if (area.width > 0 && area.height > 0) outline(cr, area);
}

}  // namespace gh::render
