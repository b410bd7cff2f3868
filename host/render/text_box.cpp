#include "host/render/text_box.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "host/render/colour.h"
#include "framework/record_layout.h"

namespace gh::render {
namespace {

// Guards against a font size that no box on the largest output needs (in
// output pixels; glyphs are drawn as masks of that size), and a box placed
// so far off the gauge that Cairo's fixed-point coordinates would overflow.
constexpr double max_font_pixels = 4096.0, max_box_offset = 1e7;
// Fitted font sizes remembered at most; a panel has a few dozen boxes.
constexpr size_t max_remembered_sizes = 1024;

namespace format = layout::text_format;

struct GObjectRelease {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontDescriptionRelease {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionRelease>;
using Layout = std::unique_ptr<PangoLayout, GObjectRelease>;

// Windows weights (0 = "don't care") share Pango's 100..1000 scale.
int pango_weight_of(int weight) { return weight <= 0 ? 400 : std::clamp(weight, 100, 1000); }

FontDescription describe(const std::string& face, int weight) {
  FontDescription d(pango_font_description_new());
  pango_font_description_set_family(d.get(), face.empty() ? "Sans" : face.c_str());
  pango_font_description_set_weight(d.get(), PangoWeight(pango_weight_of(weight)));
  return d;
}

// A Pango context with unhinted metrics, so text widths scale linearly
// with the font size and do not depend on the output scale.
std::unique_ptr<PangoContext, GObjectRelease> unhinted_context() {
  std::unique_ptr<PangoContext, GObjectRelease> made(
      pango_font_map_create_context(pango_cairo_font_map_get_default()));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(made.get(), options);
  cairo_font_options_destroy(options);
  return made;
}

// One context for all text boxes of this thread, following the drawing's
// scale. Making a context (and its font options) for every box on every
// frame costs more than drawing the text.
PangoContext* text_context(cairo_t* cr) {
  thread_local std::unique_ptr<PangoContext, GObjectRelease> context = unhinted_context();
  pango_cairo_update_context(cr, context.get());
  return context.get();
}

// One context for measuring, at no scale: a probe at the reference size
// costs the same at every output width (under the drawing's scale it would
// load the font at that size times the scale).
PangoContext* measuring_context() {
  thread_local std::unique_ptr<PangoContext, GObjectRelease> context = unhinted_context();
  return context.get();
}

Layout make_layout(PangoContext* context, const PangoFontDescription* font,
                   const std::string& utf8) {
  Layout layout(pango_layout_new(context));
  pango_layout_set_font_description(layout.get(), font);
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_text(layout.get(), utf8.c_str(), int(utf8.size()));
  return layout;
}

// Pixel size at which `sample` fits width x height.
double fitting_font_size(PangoContext* context, PangoFontDescription* font,
                         const std::string& sample, int width, int height) {
  constexpr double reference = 100.0;
  pango_font_description_set_absolute_size(font, reference * PANGO_SCALE);
  Layout probe = make_layout(context, font, sample);
  PangoRectangle logical;
  pango_layout_get_extents(probe.get(), nullptr, &logical);
  const double w = logical.width / double(PANGO_SCALE);
  const double h = logical.height / double(PANGO_SCALE);
  double size = max_font_pixels;
  if (h > 0) size = std::min(size, reference * height / h);
  if (w > 0) size = std::min(size, reference * width / w);
  return std::max(size, 1.0);
}

// What the fitted size depends on: the box, face, weight and character
// count, and the drawing scale the metrics are taken at.
using SizeKey = std::tuple<std::string, int, int, int, int, double, double, double, double>;

// fitting_font_size, remembered: a box's size is the same on every frame.
double box_font_size(cairo_t* cr, PangoContext* context, PangoFontDescription* font,
                     const StringState& text) {
  thread_local std::map<SizeKey, double> sizes;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  SizeKey key{text.font_face, text.font_weight, text.char_count, text.box_width,
              text.box_height, m.xx, m.yx, m.xy, m.yy};
  auto found = sizes.find(key);
  if (found != sizes.end()) return found->second;
  const std::string sample(size_t(std::max(text.char_count, 1)), '0');
  (void)context;
  double size =
      fitting_font_size(measuring_context(), font, sample, text.box_width, text.box_height);
  // The cap holds on the output, after the drawing scale: Pango warns about
  // glyphs thousands of pixels tall.
  const double device = std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
  if (std::isfinite(device) && device > 0 && size * device > max_font_pixels)
    size = max_font_pixels / device;
  // A process drawing at ever new scales starts over rather than grow.
  if (sizes.size() >= max_remembered_sizes) sizes.clear();
  sizes.emplace(std::move(key), size);
  return size;
}

// Where a layout with logical extents `logical` (Pango units) starts so
// that its text sits in the box as the record's alignment bits say.
PointD layout_origin(const StringState& text, const PangoRectangle& logical) {
  const double w = logical.width / double(PANGO_SCALE);
  const double h = logical.height / double(PANGO_SCALE);
  double x = text.box_top_left.x, y = text.box_top_left.y;
  if (text.text_format & format::centre) x += (text.box_width - w) / 2;
  else if (text.text_format & format::right) x += text.box_width - w;
  if (text.text_format & format::vcentre) y += (text.box_height - h) / 2;
  else if (text.text_format & format::bottom) y += text.box_height - h;
  return {x - logical.x / double(PANGO_SCALE), y - logical.y / double(PANGO_SCALE)};
}

}  // namespace

TextPlacement place_text(const StringState& text) {
  TextPlacement out;
  out.family = substituted_font_family(text.font_face);
  out.weight = pango_weight_of(text.font_weight);
  if (text.box_width <= 0 || text.box_height <= 0) return out;
  FontDescription font = describe(text.font_face, text.font_weight);
  PangoContext* context = measuring_context();
  // Remembered: a box's size is the same on every frame.
  thread_local std::map<std::tuple<std::string, int, int, int, int>, double> sizes;
  const std::tuple key{text.font_face, text.font_weight, text.char_count, text.box_width,
                       text.box_height};
  if (const auto found = sizes.find(key); found != sizes.end()) {
    out.size = found->second;
  } else {
    const std::string sample(size_t(std::max(text.char_count, 1)), '0');
    out.size = fitting_font_size(context, font.get(), sample, text.box_width, text.box_height);
    if (sizes.size() >= max_remembered_sizes) sizes.clear();
    sizes.emplace(key, out.size);
  }
  pango_font_description_set_absolute_size(font.get(), out.size * PANGO_SCALE);
  Layout layout = make_layout(context, font.get(), shown_text(text));
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const PointD origin = layout_origin(text, logical);
  out.baseline = origin.y + pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
  if (text.text_format & format::centre) {
    out.align = 'c';
    out.x = text.box_top_left.x + text.box_width / 2.0;
  } else if (text.text_format & format::right) {
    out.align = 'r';
    out.x = text.box_top_left.x + text.box_width;
  } else {
    out.x = origin.x;
  }
  return out;
}

std::string shown_text(const StringState& text) {
  std::string utf8;
  int characters = 0;
  for (unsigned char c : text.text) {
    if (c == 0 || characters >= text.char_count) break;
    if (c < 0x80) {
      utf8 += char(c);
    } else {  // Latin-1 code point as two UTF-8 bytes
      utf8 += char(0xC0 | (c >> 6));
      utf8 += char(0x80 | (c & 0x3F));
    }
    ++characters;
  }
  return utf8;
}

void draw_text_box(cairo_t* cr, const StringState& text) {
  const PointD at = text.box_top_left;
  if (text.box_width <= 0 || text.box_height <= 0 || !std::isfinite(at.x) ||
      !std::isfinite(at.y) || std::fabs(at.x) > max_box_offset || std::fabs(at.y) > max_box_offset)
    return;
  cairo_save(cr);
  cairo_rectangle(cr, text.box_top_left.x, text.box_top_left.y, text.box_width,
                  text.box_height);
  set_record_colour(cr, text.background_colour);
  cairo_fill_preserve(cr);
  cairo_clip(cr);

  const std::string utf8 = shown_text(text);
  FontDescription font = describe(text.font_face, text.font_weight);
  PangoContext* context = text_context(cr);
  const double size = box_font_size(cr, context, font.get(), text);
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  Layout layout = make_layout(context, font.get(), utf8);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const PointD origin = layout_origin(text, logical);
  set_record_colour(cr, text.foreground_colour);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

std::string substituted_font_family(const std::string& face) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  std::unique_ptr<PangoContext, GObjectRelease> context(pango_font_map_create_context(map));
  FontDescription wanted = describe(face, 400);
  pango_font_description_set_absolute_size(wanted.get(), 12 * PANGO_SCALE);
  std::unique_ptr<PangoFont, GObjectRelease> font(
      pango_font_map_load_font(map, context.get(), wanted.get()));
  if (!font) return {};
  FontDescription found(pango_font_describe(font.get()));
  const char* family = pango_font_description_get_family(found.get());
  return family ? family : "";
}

std::string font_substitution_warning(const std::string& face) {
  // The Windows faces gauge modules name and the free faces that stand in
  // for them on Debian: the same metrics where such a face exists.
  struct StandIn {
    const char* face;
    const char* family;
    const char* package;
  };
  static constexpr StandIn stand_ins[] = {
      {"Courier New", "Liberation Mono", "fonts-liberation"},
      {"Arial", "Liberation Sans", "fonts-liberation"},
      {"Times New Roman", "Liberation Serif", "fonts-liberation"},
      {"MS Serif", "DejaVu Serif", "fonts-dejavu-core"},
  };
  const std::string used = substituted_font_family(face);
  auto same = [](const std::string& a, const char* b) { return g_ascii_strcasecmp(a.c_str(), b) == 0; };
  if (face.empty() || same(used, face.c_str())) return {};
  for (const StandIn& s : stand_ins) {
    if (!same(face, s.face)) continue;
    if (same(used, s.family)) return {};
    return "font \"" + face + "\" drawn with \"" + used + "\" instead of \"" + s.family +
           "\" (install " + s.package + ")";
  }
  return "font \"" + face + "\" is not installed; drawn with \"" + used + "\"";
}

}  // namespace gh::render
