// Text with Pango: labels and numerals centred on their ink, so digits sit
// visually on the point they are placed at whatever the font's metrics.
#include "artwork/art.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <cctype>
#include <set>
#include <stdexcept>
#include <tuple>

namespace art {
namespace {

bool same_family(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The Debian package that installs a face the artwork draws with.
std::string_view package_for(const Font& font) {
  if (font.family.starts_with("Liberation")) return "fonts-liberation";
  if (font.family.starts_with("DejaVu"))
    return font.condensed ? "fonts-dejavu-extra" : "fonts-dejavu-core";
  return "a font package providing it";
}

std::string describe_request(const Font& font) {
  std::string s = "\"" + font.family + "\"";
  if (font.bold) s += " bold";
  if (font.condensed) s += " condensed";
  return s;
}

// The bitmaps are part of the module's bytes, so a face that fontconfig
// quietly replaces would change the shipped files from machine to machine.
// Every face is checked the first time it is asked for: the loaded font must
// be the family asked for, bold when bold is asked for and narrower than
// normal when condensed is.
void require_installed_face(PangoContext* context, const PangoFontDescription* wanted,
                            const Font& font) {
  static std::set<std::tuple<std::string, bool, bool>> checked;
  if (!checked.emplace(font.family, font.bold, font.condensed).second) return;

  PangoFont* loaded = pango_context_load_font(context, wanted);
  std::string family = "nothing", file = "no file";
  int weight = 0, width = 0;
  if (loaded && PANGO_IS_FC_FONT(loaded)) {
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(loaded));
    FcChar8* text = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &text) == FcResultMatch)
      family = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(pattern, FC_FILE, 0, &text) == FcResultMatch)
      file = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    if (FcPatternGetInteger(pattern, FC_WIDTH, 0, &width) != FcResultMatch) width = FC_WIDTH_NORMAL;
  }
  if (loaded) g_object_unref(loaded);

  const bool family_ok = same_family(family, font.family);
  const bool weight_ok = font.bold ? weight >= FC_WEIGHT_BOLD : weight < FC_WEIGHT_DEMIBOLD;
  const bool width_ok = font.condensed ? width < FC_WIDTH_NORMAL : width == FC_WIDTH_NORMAL;
  if (family_ok && weight_ok && width_ok) return;
  throw std::runtime_error("font " + describe_request(font) + " is not installed: fontconfig gave " +
                           file + " (\"" + family + "\", weight " + std::to_string(weight) +
                           ", width " + std::to_string(width) + "); install " +
                           std::string(package_for(font)));
}

// A Pango layout for one line of text in the given font; the caller unrefs.
// Throws when the font is not installed.
PangoLayout* make_layout(cairo_t* cr, std::string_view text, const Font& font) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.family.c_str());
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_stretch(d, font.condensed ? PANGO_STRETCH_CONDENSED
                                                       : PANGO_STRETCH_NORMAL);
  pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
  try {
    require_installed_face(pango_layout_get_context(layout), d, font);
  } catch (...) {
    pango_font_description_free(d);
    g_object_unref(layout);
    throw;
  }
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
