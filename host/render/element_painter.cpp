#include "element_painter.h"

#include <cmath>

#include "image_surface.h"
#include "text_box.h"

namespace gh::render {
namespace {

// Resampling for turned and scaled bitmaps: bilinear or better.
constexpr cairo_filter_t resample_filter = CAIRO_FILTER_GOOD;
// Tint laid over an element whose failure action asks to show it as failed.
constexpr double failure_tint[] = {1.0, 0.1, 0.1, 0.45};

cairo_matrix_t to_cairo(const Affine& a) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
  return m;
}

// Limits of a sensible placement: module values that are not numbers or
// that overflow (a needle magnified 1e300 times, a slider moved 1e300
// pixels) place nothing rather than smear a bitmap over the gauge or put
// Cairo into an error state that would spoil the whole picture.
constexpr double max_magnification = 1e4, max_offset = 1e7;

bool placeable(const cairo_matrix_t& m) {
  for (double factor : {m.xx, m.yx, m.xy, m.yy})
    if (!std::isfinite(factor) || std::fabs(factor) > max_magnification) return false;
  for (double offset : {m.x0, m.y0})
    if (!std::isfinite(offset) || std::fabs(offset) > max_offset) return false;
  cairo_matrix_t inverse = m;
  return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

// Sets `picture` as the source, mapped onto user space by `placement`
// (bitmap pixel -> background pixel), resampled with a good filter. An
// unplaceable map sets a fully transparent source.
void set_placed_source(cairo_t* cr, const PictureSurface& picture,
                       const cairo_matrix_t& placement) {
  if (!placeable(placement)) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture.surface.get());
  cairo_matrix_t user_to_bitmap = placement;
  cairo_matrix_invert(&user_to_bitmap);
  // The surface holds the bitmap from (x, y) on.
  cairo_matrix_t bitmap_to_surface, user_to_surface;
  cairo_matrix_init_translate(&bitmap_to_surface, -picture.x, -picture.y);
  cairo_matrix_multiply(&user_to_surface, &user_to_bitmap, &bitmap_to_surface);
  cairo_pattern_set_matrix(pattern, &user_to_surface);
  cairo_pattern_set_filter(pattern, resample_filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}

cairo_matrix_t translation(PointD to) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, to.x, to.y);
  return m;
}

struct Painter {
  cairo_t* cr;
  PictureSurfaces& pictures;
  bool black_transparent;

  const PictureSurface* picture(uint32_t id) const {
    return pictures.picture(id, black_transparent);
  }

  void operator()(const PlacedState& s) const {
    if (const PictureSurface* bitmap = picture(s.picture)) {
      set_placed_source(cr, *bitmap, translation(s.top_left));
      cairo_paint(cr);
    }
  }

  void operator()(const NeedleState& s) const {
    if (const PictureSurface* bitmap = picture(s.picture)) {
      set_placed_source(cr, *bitmap, to_cairo(s.bitmap_to_background));
      cairo_paint(cr);
    }
  }

  void operator()(const StringState& s) const { draw_text_box(cr, s); }

  void operator()(const MovingImageState& s) const {
    const PointD strip_top_left{s.window_top_left.x - s.strip_offset.x,
                                s.window_top_left.y - s.strip_offset.y};
    paint_through_window(s.window, s.window_top_left, s.strip,
                         translation(strip_top_left));
  }

  void operator()(const SpriteState& s) const {
    paint_through_window(s.mask, s.mask_top_left, s.texture,
                         to_cairo(s.texture_to_background));
  }

  // The content shows where the window is near black; the window's own
  // coloured pixels are drawn over it.
  void paint_through_window(uint32_t window_id, PointD window_top_left,
                            uint32_t content_id,
                            const cairo_matrix_t& content_placement) const {
    const WindowLayers* layers = pictures.window(window_id);
    if (!layers || !placeable(translation(window_top_left))) return;
    const PictureSurface& see_through = layers->see_through;
    const PictureSurface* content = picture(content_id);
    if (content && see_through.surface) {
      set_placed_source(cr, *content, content_placement);
      cairo_mask_surface(cr, see_through.surface.get(), window_top_left.x + see_through.x,
                         window_top_left.y + see_through.y);
    }
    if (layers->ornament.surface) {
      set_placed_source(cr, layers->ornament, translation(window_top_left));
      cairo_paint(cr);
    }
  }
};

}  // namespace

void paint_element(cairo_t* cr, const ElementState& element,
                   PictureSurfaces& pictures) {
  if (element.hidden) return;
  const Painter painter{cr, pictures, element.black_transparent};
  if (!element.failed) {
    std::visit(painter, element.detail);
    return;
  }
  cairo_push_group(cr);
  std::visit(painter, element.detail);
  cairo_pattern_t* drawn = cairo_pop_group(cr);
  cairo_set_source(cr, drawn);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, failure_tint[0], failure_tint[1], failure_tint[2],
                        failure_tint[3]);
  cairo_mask(cr, drawn);
  cairo_pattern_destroy(drawn);
}

}  // namespace gh::render
