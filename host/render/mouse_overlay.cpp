/*
 * Draws a debugging overlay of a gauge's mouse areas. outline strokes each area in output pixels.
 * OverlayLabels::add gathers each area's label text with its box in picture pixels, mapped through
 * cr's current matrix. OverlayLabels::draw then places every label, with the identity matrix, at
 * the first spot that overlaps no label already placed, and draws a line to the area when the
 * label ends up away from it. add must run while cr's matrix still maps area coordinates.
 */
#include "host/render/mouse_overlay.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "host/pe/hex.h"

namespace gh::render {
namespace {

constexpr double label_pixels = 10.0;  // label font size in output pixels
constexpr double gap = 2.0;            // between a label and what it labels

void outline(cairo_t* cr, const MouseArea& area) {
  cairo_save(cr);
  // Stroke in output pixels so lines stay thin at any scale.
  double x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
  // Corners go to device space and the matrix is reset, so the 1.0 line width is one output pixel;
  // the 0.5 offset centres the stroke on a pixel row and the -1 keeps it inside the area.
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
  cairo_set_line_width(cr, 1.0);
  // Parents are dashed (4 on, 3 off) light grey, areas with a function magenta, the rest cyan.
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

PangoLayout* label_layout(cairo_t* cr, const std::string& text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // The size is absolute in device units, and draw has set the identity matrix, so labels are 10
  // output pixels at any scale.
  pango_font_description_set_absolute_size(font, label_pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

// Strict comparisons: boxes that only share an edge do not overlap.
bool overlaps(const OverlayLabels::Box& a, const OverlayLabels::Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

}  // namespace

std::string mouse_area_label(const MouseArea& area) {
  std::string text;
  if (!area.is_parent) {
    // A click area names its action and cursor. A parent has neither, so a parent without a help
    // id gets an empty label, which add skips.
    text = area.function ? "fn" : area.event_id ? "ev " + hex(area.event_id) : "no action";
    text += "\ncursor " + std::to_string(area.cursor);
  }
  if (area.help_id) text += (text.empty() ? "" : "\n") + std::string("help ") + hex(area.help_id);
  return text;
}

void draw_mouse_outlines(cairo_t* cr, const std::vector<MouseArea>& areas) {
  for (const MouseArea& area : areas)
    if (area.width > 0 && area.height > 0) outline(cr, area);
}

void OverlayLabels::add(cairo_t* cr, const std::vector<MouseArea>& areas) {
  for (const MouseArea& area : areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    std::string text = mouse_area_label(area);
    if (text.empty()) continue;
    double x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // min and abs keep the width and height positive when the matrix flips an axis.
    labels_.push_back({.text = std::move(text),
                       .area = {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0),
                                std::abs(y1 - y0)},
                       .parent = area.is_parent});
  }
}

std::vector<OverlayLabels::Box> OverlayLabels::draw(cairo_t* cr, int picture_width,
                                                    int picture_height) const {
  // Click areas first: they are small and their labels matter most; a
  // parent's label goes to its bottom-left corner, out of its children's way.
  std::vector<const Label*> order;
  for (const Label& l : labels_) order.push_back(&l);
  // The stable sort keeps each group in the order added; the comparator puts every non-parent
  // before every parent.
  std::stable_sort(order.begin(), order.end(),
                   [](const Label* a, const Label* b) { return !a->parent && b->parent; });
  std::vector<Box> placed;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  for (const Label* l : order) {
    PangoLayout* layout = label_layout(cr, l->text);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // Two extra pixels of width give the text a one-pixel margin on each side, since it is drawn
    // at box.x + 1.
    const double bw = w + 2, bh = h;
    const Box& a = l->area;
    // Candidates in order of preference: inside the area's corner, then
    // beside the area (below, above, right, left), then further down and up.
    std::vector<Box> candidates;
    // A parent's label goes inside its bottom-left corner, a click area's inside its top-left
    // corner.
    const double inside_y = l->parent ? a.y + a.height - bh - gap : a.y + gap;
    candidates.push_back({a.x + gap, inside_y, bw, bh});
    candidates.push_back({a.x, a.y + a.height + gap, bw, bh});
    candidates.push_back({a.x, a.y - bh - gap, bw, bh});
    candidates.push_back({a.x + a.width + gap, a.y, bw, bh});
    candidates.push_back({a.x - bw - gap, a.y, bw, bh});
    // Twelve more rounds of four places, each one label height plus gap further out; the first
    // upward one lies a row above the single upward place before it.
    for (int step = 1; step <= 12; ++step) {
      candidates.push_back({a.x, a.y + a.height + gap + step * (bh + gap), bw, bh});
      candidates.push_back({a.x, a.y - (step + 1) * (bh + gap), bw, bh});
      candidates.push_back({a.x + a.width + gap, a.y + step * (bh + gap), bw, bh});
      candidates.push_back({a.x - bw - gap, a.y + step * (bh + gap), bw, bh});
    }
    // Each candidate is moved back inside the picture before it is tested; a label wider or taller
    // than the picture is pinned to 0 on that axis.
    auto inside_picture = [&](Box b) {
      b.x = std::clamp(b.x, 0.0, std::max(0.0, picture_width - b.width));
      b.y = std::clamp(b.y, 0.0, std::max(0.0, picture_height - b.height));
      return b;
    };
    auto free = [&](const Box& b) {
      return std::none_of(placed.begin(), placed.end(), [&](const Box& p) { return overlaps(p, b); });
    };
    std::optional<Box> chosen;
    for (const Box& c : candidates)
      if (const Box b = inside_picture(c); free(b)) {
        chosen = b;
        break;
      }
    // Crowded: the free place nearest the area, on a coarse grid over the
    // whole picture; a label that finds none goes by its area after all.
    if (!chosen) {
      constexpr double step = 6;
      double best = 0;
      const double cx = a.x + a.width / 2, cy = a.y + a.height / 2;
      // The grid keeps the free box whose centre is nearest the area's centre; for example, a
      // 40x12 label in an 800x600 picture tests 127 by 99 places.
      for (double y = 0; y + bh <= picture_height; y += step)
        for (double x = 0; x + bw <= picture_width; x += step) {
          const Box b{x, y, bw, bh};
          const double d = std::hypot(x + bw / 2 - cx, y + bh / 2 - cy);
          if ((!chosen || d < best) && free(b)) {
            chosen = b;
            best = d;
          }
        }
    }
    // With no free place anywhere, the first candidate is used even though it overlaps.
    Box box = chosen.value_or(inside_picture(candidates.front()));
    // The box is rounded to whole pixels so that fill and text land on pixel edges; later labels
    // avoid the rounded box.
    box.x = std::round(box.x);
    box.y = std::round(box.y);
    placed.push_back(box);
    // A label away from its area points at it.
    if (!overlaps(box, a)) {
      // The line ends at the point of the area nearest the label's centre and starts at the point
      // of the label box nearest that end.
      const double tx = std::clamp(box.x + box.width / 2, a.x, a.x + a.width);
      const double ty = std::clamp(box.y + box.height / 2, a.y, a.y + a.height);
      const double fx = std::clamp(tx, box.x, box.x + box.width);
      const double fy = std::clamp(ty, box.y, box.y + box.height);
      cairo_move_to(cr, fx, fy);
      cairo_line_to(cr, tx, ty);
      cairo_set_line_width(cr, 1.0);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
      cairo_stroke(cr);
    }
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
    cairo_fill(cr);
    cairo_move_to(cr, box.x + 1, box.y);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  cairo_restore(cr);
  return placed;
}

void draw_mouse_overlay(cairo_t* cr, const std::vector<MouseArea>& areas) {
  // Labels can be wider than small areas; outlines go on top so every
  // area's edge stays visible.
  OverlayLabels labels;
  labels.add(cr, areas);
  // Labels are laid out over the whole target image surface.
  cairo_surface_t* target = cairo_get_target(cr);
  labels.draw(cr, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
  draw_mouse_outlines(cr, areas);
}

}  // namespace gh::render
