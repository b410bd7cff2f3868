#include "host/render/gauge_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "host/render/element_painter.h"

namespace gh::render {
namespace {

// Pixels: a gauge's canvas is at most an output's size, wherever it lies.
constexpr double max_canvas_side = 16384, max_canvas_coordinate = 1e6;

// Copies the pixels of `from` to `to`, two ARGB32 image surfaces of the
// same size, within `rect` (x0, y0, x1, y1; all of them without): what
// painting with the source operator does, row by row without Cairo's
// set-up for a composite.
void copy_pixels(cairo_surface_t* from, cairo_surface_t* to,
                 std::optional<std::array<int, 4>> rect = std::nullopt) {
  cairo_surface_flush(from);
  cairo_surface_flush(to);
  const int width = cairo_image_surface_get_width(to), height = cairo_image_surface_get_height(to);
  const int x0 = rect ? std::clamp((*rect)[0], 0, width) : 0;
  const int y0 = rect ? std::clamp((*rect)[1], 0, height) : 0;
  const int x1 = rect ? std::clamp((*rect)[2], x0, width) : width;
  const int y1 = rect ? std::clamp((*rect)[3], y0, height) : height;
  const int from_stride = cairo_image_surface_get_stride(from);
  const int to_stride = cairo_image_surface_get_stride(to);
  const unsigned char* source = cairo_image_surface_get_data(from);
  unsigned char* target = cairo_image_surface_get_data(to);
  for (int y = y0; y < y1; ++y)
    std::memcpy(target + ptrdiff_t(y) * to_stride + ptrdiff_t(x0) * 4,
                source + ptrdiff_t(y) * from_stride + ptrdiff_t(x0) * 4, size_t(x1 - x0) * 4);
  cairo_surface_mark_dirty(to);
}

}  // namespace

GaugeCanvas::GaugeCanvas(PictureSurfaces& pictures, std::optional<Backdrop> backdrop,
                         cairo_surface_t* home)
    : pictures_(&pictures), backdrop_(backdrop) {
  if (home && cairo_surface_get_type(home) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(home) == CAIRO_FORMAT_ARGB32 && cairo_image_surface_get_data(home))
    home_.reset(cairo_surface_reference(home));
}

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
    const bool has_area =
        width_ > 0 && height_ > 0 && box.background_width > 0 && box.background_height > 0;
    in_place_ = has_area && home_ && backdrop_ && left_ >= 0 && top_ >= 0 &&
                left_ + width_ <= cairo_image_surface_get_width(home_.get()) &&
                top_ + height_ <= cairo_image_surface_get_height(home_.get());
    if (in_place_) {
      cairo_surface_flush(home_.get());
      const int stride = cairo_image_surface_get_stride(home_.get());
      unsigned char* corner = cairo_image_surface_get_data(home_.get()) +
                              ptrdiff_t(top_) * stride + ptrdiff_t(left_) * 4;
      surface_.reset(cairo_image_surface_create_for_data(corner, CAIRO_FORMAT_ARGB32, width_,
                                                         height_, stride));
    } else {
      surface_ = has_area ? make_surface(width_, height_) : Surface();
    }
    whole_.reset();
    clipped_.reset();
    base_.reset();
    base_state_.clear();
    over_base_.reset();
  }
  if (!(elements == shown_)) shown_ = elements;
  painted_ = true;
  if (!surface_) {
    base_.reset();
    return true;
  }
  if (in_place_) cairo_surface_flush(home_.get());
  paint();
  if (in_place_) {
    cairo_surface_flush(surface_.get());
    cairo_surface_mark_dirty_rectangle(home_.get(), left_, top_, width_, height_);
  }
  return true;
}

void GaugeCanvas::paint() {
  const bool covered = covered_by_background();
  opaque_ = covered || backdrop_;
  if (!whole_ || cairo_status(whole_.get()) != CAIRO_STATUS_SUCCESS)
    whole_ = make_context(surface_.get());
  cairo_t* cr = whole_.get();
  // The leading static pictures (at least the first element): what a
  // kept base holds.
  size_t fixed = std::min<size_t>(1, shown_.size());
  while (fixed < shown_.size() && shown_[fixed].kind == ElementKind::static_image &&
         shown_[fixed - 1].kind == ElementKind::static_image)
    ++fixed;
  const auto same_base = [&] {
    return base_state_.size() == fixed &&
           std::equal(base_state_.begin(), base_state_.end(), shown_.begin());
  };
  // A background that covers the box is drawn by a copy already: a base
  // pays only when more fixed layers lie over it.
  const bool kept_base = fixed > (covered ? 1 : 0);
  if (kept_base && base_ && same_base()) {
    copy_pixels(base_.get(), surface_.get(), over_base_);
    over_base_ = paint_from(fixed);
    return;
  }
  over_base_.reset();
  if (!covered) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (backdrop_)
      cairo_set_source_rgb(cr, backdrop_->red, backdrop_->green, backdrop_->blue);
    else
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  if (!kept_base) {
    base_.reset();
    base_state_.clear();
    paint_from(0);
    return;
  }
  // The base is kept the second time in a row the same leading pictures
  // are painted (ones that changed on every paint would only cost a copy).
  if (!same_base()) {
    base_.reset();
    base_state_.assign(shown_.begin(), shown_.begin() + fixed);
    paint_from(0);
    return;
  }
  paint_from(0, fixed);
  base_ = make_surface(width_, height_);
  copy_pixels(surface_.get(), base_.get());
  over_base_ = paint_from(fixed);
}

std::optional<std::array<int, 4>> GaugeCanvas::paint_from(size_t first, size_t end) {
  end = std::min(end, shown_.size());
  if (!clipped_ || cairo_status(clipped_.get()) != CAIRO_STATUS_SUCCESS) {
    clipped_ = make_context(surface_.get());
    cairo_t* cr = clipped_.get();
    cairo_translate(cr, -left_, -top_);
    cairo_rectangle(cr, box_.x, box_.y, box_.width, box_.height);
    cairo_clip(cr);
    cairo_translate(cr, box_.x, box_.y);
    cairo_scale(cr, box_.width / box_.background_width, box_.height / box_.background_height);
    clip_ = ElementPainter::clip_of(
        cr, std::array<double, 4>{box_.x - left_, box_.y - top_, box_.x + box_.width - left_,
                                  box_.y + box_.height - top_});
  }
  ElementPainter painter(clipped_.get(), *pictures_, clip_);
  for (size_t i = first; i < end; ++i) painter.paint(shown_[i]);
  const ElementPainter::Drawn& drawn = painter.drawn();
  if (!drawn.known) return std::nullopt;
  return drawn.anything ? drawn.rect : std::array<int, 4>{0, 0, 0, 0};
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
  if (!surface_ || in_place_) return;
  cairo_save(cr);
  // Every pixel opaque: a copy, not a blend.
  if (opaque_) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_.get(), left_, top_);
  cairo_rectangle(cr, left_, top_, width_, height_);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace gh::render
