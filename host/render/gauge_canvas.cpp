#include "host/render/gauge_canvas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "host/render/element_painter.h"

namespace gh::render {
namespace {

// Pixels: a gauge's canvas is at most an output's size, wherever it lies.
constexpr double max_canvas_side = 16384, max_canvas_coordinate = 1e6;

}  // namespace

bool GaugeCanvas::show(const std::vector<ElementState>& elements, const CanvasBox& box,
                       bool repaint) {
  if (painted_ && !repaint && box == box_ && elements == shown_) return false;
  if (!painted_ || !(box == box_)) {
    box_ = box;
    // A box Cairo cannot hold (not finite, far off, larger than any output)
    // gets no surface: the gauge is not drawn, the others are.
    const double sides[] = {box.x, box.y, box.x + box.width, box.y + box.height};
    const bool drawable = std::all_of(std::begin(sides), std::end(sides), [](double v) {
      return std::isfinite(v) && std::fabs(v) <= max_canvas_coordinate;
    }) && box.width <= max_canvas_side && box.height <= max_canvas_side;
    left_ = drawable ? int(std::floor(box.x)) : 0;
    top_ = drawable ? int(std::floor(box.y)) : 0;
    width_ = drawable ? std::max(0, int(std::ceil(box.x + box.width)) - left_) : 0;
    height_ = drawable ? std::max(0, int(std::ceil(box.y + box.height)) - top_) : 0;
    surface_ = width_ > 0 && height_ > 0 && box.background_width > 0 &&
                       box.background_height > 0
                   ? make_surface(width_, height_)
                   : Surface();
  }
  if (!(elements == shown_)) shown_ = elements;
  painted_ = true;
  if (!surface_) return true;
  const bool covered = covered_by_background();
  opaque_ = covered || backdrop_;
  Context cr = make_context(surface_.get());
  if (!covered) {
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    if (backdrop_)
      cairo_set_source_rgb(cr.get(), backdrop_->red, backdrop_->green, backdrop_->blue);
    else
      cairo_set_source_rgba(cr.get(), 0, 0, 0, 0);
    cairo_paint(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
  }
  cairo_translate(cr.get(), -left_, -top_);
  cairo_rectangle(cr.get(), box.x, box.y, box.width, box.height);
  cairo_clip(cr.get());
  cairo_translate(cr.get(), box.x, box.y);
  cairo_scale(cr.get(), box.width / box.background_width, box.height / box.background_height);
  for (const ElementState& e : shown_) paint_element(cr.get(), e, *pictures_);
  return true;
}

namespace {
bool whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }
}  // namespace

bool GaugeCanvas::covered_by_background() const {
  // Whole pixels at the gauge's own size, and a first element that is an
  // opaque picture as large as the background at its corner.
  if (!whole(box_.x) || !whole(box_.y) || box_.width != box_.background_width ||
      box_.height != box_.background_height || shown_.empty())
    return false;
  const ElementState& first = shown_.front();
  const auto* placed = std::get_if<PlacedState>(&first.detail);
  if (first.hidden || first.failed || !placed || placed->top_left.x != 0 ||
      placed->top_left.y != 0)
    return false;
  const PictureSurface* picture = pictures_->picture(placed->picture, first.black_transparent);
  if (!picture || picture->x != 0 || picture->y != 0) return false;
  cairo_surface_t* s = picture->surface.get();
  return cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 &&
         cairo_image_surface_get_width(s) >= box_.background_width &&
         cairo_image_surface_get_height(s) >= box_.background_height;
}

void GaugeCanvas::compose(cairo_t* cr) const {
  if (!surface_) return;
  cairo_save(cr);
  // Every pixel opaque: a copy, not a blend.
  if (opaque_) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_.get(), left_, top_);
  cairo_rectangle(cr, left_, top_, width_, height_);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace gh::render
