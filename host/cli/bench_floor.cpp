/*
 * Builds a list of Cairo patterns from one plot's element states and replays them with paint. The
 * constructor walks the elements bottom first and turns each visible one into one or two
 * Composites through add, add_window or add_text. add gives every pattern its matrix, filter and
 * optional mask. composites_ owns the patterns, and the destructor frees them, which is why
 * copying is deleted.
 */
#include "host/cli/bench_floor.h"

#include <cmath>

#include "host/render/text_box.h"

namespace gh::cli {
namespace {

cairo_matrix_t matrix_of(const Affine& a) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
  return m;
}

cairo_matrix_t translation(PointD to) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, to.x, to.y);
  return m;
}

// add inverts this matrix, so a non-finite or singular one (a zero scale, for example) skips the
// element instead of leaving an invalid pattern matrix.
bool usable(const cairo_matrix_t& m) {
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
    if (!std::isfinite(v)) return false;
  cairo_matrix_t inverse = m;
  return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

FloorScene::FloorScene(const std::vector<ElementState>& elements,
                       render::PictureSurfaces& pictures) {
  for (const ElementState& e : elements) {
    if (e.hidden) continue;
    auto picture = [&](uint32_t id) { return pictures.picture(id, e.black_transparent); };
    if (const auto* s = std::get_if<PlacedState>(&e.detail)) {
      if (const render::PictureSurface* surface = picture(s->picture))
        add(*surface, translation(s->top_left));
    } else if (const auto* s = std::get_if<NeedleState>(&e.detail)) {
      if (const render::PictureSurface* surface = picture(s->picture))
        add(*surface, matrix_of(s->bitmap_to_background));
    } else if (const auto* s = std::get_if<StringState>(&e.detail)) {
      add_text(*s);
    } else if (const auto* s = std::get_if<MovingImageState>(&e.detail)) {
      // The strip shifts by its offset so the offset point shows at the window: a window at (100,
      // 50) with offset (0, 30) puts the strip's top-left at (100, 20).
      const PointD strip_top_left{s->window_top_left.x - s->strip_offset.x,
                                  s->window_top_left.y - s->strip_offset.y};
      add_window(pictures.window(s->window), s->window_top_left, picture(s->strip),
                 translation(strip_top_left));
    } else if (const auto* s = std::get_if<SpriteState>(&e.detail)) {
      add_window(pictures.window(s->mask), s->mask_top_left, picture(s->texture),
                 matrix_of(s->texture_to_background));
    }
  }
}

FloorScene::~FloorScene() {
  for (Composite& c : composites_) {
    cairo_pattern_destroy(c.source);
    if (c.mask) cairo_pattern_destroy(c.mask);
  }
}

void FloorScene::add(const render::PictureSurface& picture,
                     const cairo_matrix_t& bitmap_to_user,
                     const render::PictureSurface* mask, PointD mask_at) {
  if (!usable(bitmap_to_user)) return;
  Composite c;
  c.source = cairo_pattern_create_for_surface(picture.surface.get());
  // As the painter does: the surface holds the bitmap from (x, y) on.
  cairo_matrix_t user_to_bitmap = bitmap_to_user, bitmap_to_surface, user_to_surface;
  // A pattern matrix maps user space to pattern space, hence the inverse; the product applies
  // user_to_bitmap first, then shifts by (-x, -y), so bitmap point (x, y) reads surface pixel (0,
  // 0).
  cairo_matrix_invert(&user_to_bitmap);
  cairo_matrix_init_translate(&bitmap_to_surface, -picture.x, -picture.y);
  cairo_matrix_multiply(&user_to_surface, &user_to_bitmap, &bitmap_to_surface);
  cairo_pattern_set_matrix(c.source, &user_to_surface);
  cairo_pattern_set_filter(c.source, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(c.source, CAIRO_EXTEND_NONE);
  if (mask) {
    c.mask = cairo_pattern_create_for_surface(mask->surface.get());
    cairo_matrix_t mask_matrix;
    // The mask is only translated: its surface pixel (0, 0) sits at mask_at plus the mask's own
    // (x, y).
    cairo_matrix_init_translate(&mask_matrix, -(mask_at.x + mask->x), -(mask_at.y + mask->y));
    cairo_pattern_set_matrix(c.mask, &mask_matrix);
  }
  composites_.push_back(c);
}

void FloorScene::add_window(const render::WindowLayers* window, PointD window_top_left,
                            const render::PictureSurface* content,
                            const cairo_matrix_t& content_to_user) {
  if (!window) return;
  // The content shows only through the see-through layer, and the ornament is added after it so
  // that it covers the content.
  if (content && window->see_through.surface)
    add(*content, content_to_user, &window->see_through, window_top_left);
  if (window->ornament.surface) add(window->ornament, translation(window_top_left));
}

void FloorScene::add_text(const StringState& text) {
  if (text.box_width <= 0 || text.box_height <= 0) return;
  render::Surface box = render::make_surface(text.box_width, text.box_height);
  render::Context cr = render::make_context(box.get());
  // Shifting by the box's top-left makes text drawn at background coordinates land inside the
  // box-sized surface.
  cairo_translate(cr.get(), -text.box_top_left.x, -text.box_top_left.y);
  render::draw_text_box(cr.get(), text);
  // The pattern made in add takes its own reference to the surface, so the temporary
  // PictureSurface may go once add returns.
  add({.surface = std::move(box)}, translation(text.box_top_left));
}

void FloorScene::paint(cairo_t* cr) const {
  for (const Composite& c : composites_) {
    cairo_set_source(cr, c.source);
    // cairo_mask paints the source through the mask's alpha; later composites cover earlier ones.
    if (c.mask) cairo_mask(cr, c.mask);
    else cairo_paint(cr);
  }
}

}  // namespace gh::cli
