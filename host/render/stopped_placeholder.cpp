/*
 * Draws the placeholder for a gauge the host has stopped, using Cairo, and shortens the fault
 * message shown in it. The drawing clips to the given rectangle and dims whatever is already
 * there. It then paints a yellow frame band hatched with dark diagonal stripes and centres a red
 * STOPPED above up to four lines of the reason. The local wrap helper measures text with whatever
 * font is set on the context, so it is called only after the reason's font face and size are
 * chosen.
 */
#include "host/render/stopped_placeholder.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace gh::render {
namespace {

// Words of `text` in lines no wider than `width` at the current font; at
// most `max_lines`, the last one ending in "..." when text is left over.
std::vector<std::string> wrap(cairo_t* cr, const std::string& text, double width,
                              size_t max_lines) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  auto fits = [&](const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance <= width;
  };
  bool cut = false;
  while (words >> word) {
    const std::string longer = line.empty() ? word : line + " " + word;
    // A word that does not fit still goes onto an empty line, so a single over-wide word gets a
    // line of its own and may overflow rather than loop.
    if (fits(longer) || line.empty()) {
      line = longer;
      continue;
    }
    lines.push_back(line);
    line = word;
    // Here `line` holds a word that was not emitted, so text is left over and the last kept line
    // gets the ellipsis.
    if (lines.size() == max_lines) {
      cut = true;
      break;
    }
  }
  if (!cut && !line.empty()) lines.push_back(line);
  // The last line loses one byte at a time until it plus "..." fits the width.
  if (cut || lines.size() > max_lines) {
    lines.resize(max_lines);
    std::string& last = lines.back();
    while (!last.empty() && !fits(last + "...")) last.pop_back();
    last += "...";
  }
  return lines;
}

}  // namespace

void draw_stopped_placeholder(cairo_t* cr, double x, double y, double width, double height,
                              const std::string& reason) {
  // An empty or inverted rectangle draws nothing, which also keeps the band and font sizes below
  // positive.
  if (width <= 0 || height <= 0) return;
  // The outer save pairs with the final restore, so the clip and font settings do not leak to the
  // caller.
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  // Dim what the gauge last showed.
  cairo_set_source_rgba(cr, 0.08, 0.08, 0.09, 0.78);
  cairo_paint(cr);
  // The frame hatched in warning stripes.
  const double band = std::max(2.0, std::min(width, height) * 0.07);
  const double stripe = band * 1.2;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  // The inner rectangle is inset by `band` and traced with negative height, and with the even-odd
  // rule the clip becomes only the frame ring between the two.
  cairo_rectangle(cr, x + band, y + height - band, width - 2 * band, -(height - 2 * band));
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.95, 0.75, 0.1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, stripe / 2);
  // Each stripe falls at 45 degrees over the full height, and starting at -height makes stripes
  // entering from the left edge cover the corner.
  for (double d = -height; d < width + height; d += stripe) {
    cairo_move_to(cr, x + d, y);
    cairo_line_to(cr, x + d + height, y + height);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  // STOPPED and the reason.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  const double inner = width - 2 * band;
  // Title size is the smaller of 16% of the height and 17% of the inner width.
  double size = std::min(height * 0.16, inner * 0.17);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "STOPPED", &e);
  const double cx = x + width / 2;
  double ty = y + height * 0.42;
  cairo_set_source_rgb(cr, 0.95, 0.2, 0.15);
  cairo_move_to(cr, cx - e.x_advance / 2, ty);
  cairo_show_text(cr, "STOPPED");
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  size = std::max(1.0, size * 0.38);
  cairo_set_font_size(cr, size);
  cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
  ty += size * 1.6;
  // Reason lines wrap one band narrower than the inner width: width 200, band 7 gives inner 186
  // and a wrap width of 179.
  for (const std::string& line : wrap(cr, reason, inner - band, 4)) {
    cairo_text_extents(cr, line.c_str(), &e);
    cairo_move_to(cr, cx - e.x_advance / 2, ty);
    cairo_show_text(cr, line.c_str());
    ty += size * 1.25;
  }
  cairo_restore(cr);
}

// The prefix is stripped only for an exact "file: " start: ("a.gau: bad bitmap", "a.gau") gives
// "bad bitmap"; an empty file name returns the message unchanged.
std::string short_stop_reason(const std::string& fault_message, const std::string& module_file) {
  const std::string prefix = module_file + ": ";
  if (!module_file.empty() && fault_message.compare(0, prefix.size(), prefix) == 0)
    return fault_message.substr(prefix.size());
  return fault_message;
}

}  // namespace gh::render
