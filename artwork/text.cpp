// Text with Pango: labels and numerals centred on their ink, so digits sit
// visually on the point they are placed at whatever the font's metrics.
#include "art.h"

#include <pango/pangocairo.h>

namespace art {
namespace {

// A Pango layout for one line of text in the given font; the caller unrefs.
PangoLayout* make_layout(cairo_t* cr, std::string_view text, const Font& font) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.family.c_str());
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_stretch(d, font.condensed ? PANGO_STRETCH_CONDENSED
                                                       : PANGO_STRETCH_NORMAL);
  pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

// Cairo surface used only to measure text.
cairo_t* measuring_context() {
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  static cairo_t* cr = cairo_create(surface);
  return cr;
}

}  // namespace

Point text_size(std::string_view text, const Font& font) {
  PangoLayout* layout = make_layout(measuring_context(), text, font);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  return {static_cast<double>(ink.width), static_cast<double>(ink.height)};
}

void label(Canvas& c, Point at, std::string_view text, const Font& font, Colour colour,
           Anchor anchor) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  PangoLayout* layout = make_layout(cr, text, font);
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  const double ink_x = ink.x / double(PANGO_SCALE), ink_y = ink.y / double(PANGO_SCALE);
  const double ink_w = ink.width / double(PANGO_SCALE), ink_h = ink.height / double(PANGO_SCALE);
  double left = at.x - ink_w / 2;
  if (anchor == Anchor::Left) left = at.x;
  if (anchor == Anchor::Right) left = at.x - ink_w;
  cairo_move_to(cr, left - ink_x, at.y - ink_h / 2 - ink_y);
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);
}

void numeral(Canvas& c, Point centre, double radius, double degrees, std::string_view text,
             const Font& font, Colour colour) {
  label(c, polar(centre, radius, degrees), text, font, colour, Anchor::Centre);
}

}  // namespace art
