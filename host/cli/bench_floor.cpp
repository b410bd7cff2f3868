#include "bench_floor.h"

#include <cmath>

#include "image_surface.h"
#include "text_box.h"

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

bool usable(const cairo_matrix_t& m) {
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
    if (!std::isfinite(v)) return false;
  cairo_matrix_t inverse = m;
  return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

FloorScene::FloorScene(const std::vector<ElementState>& elements,
                       const render::PictureLookup& pictures) {
  auto picture = [&](uint32_t id) { return id ? pictures(id) : nullptr; };
  for (const ElementState& e : elements) {
    if (e.hidden) continue;
    if (const auto* s = std::get_if<PlacedState>(&e.detail)) {
      if (const Image* image = picture(s->picture))
        add(render::image_to_surface(*image, e.black_transparent).get(),
            translation(s->top_left));
    } else if (const auto* s = std::get_if<NeedleState>(&e.detail)) {
      if (const Image* image = picture(s->picture))
        add(render::image_to_surface(*image, e.black_transparent).get(),
            matrix_of(s->bitmap_to_background));
    } else if (const auto* s = std::get_if<StringState>(&e.detail)) {
      add_text(*s);
    } else if (const auto* s = std::get_if<MovingImageState>(&e.detail)) {
      const PointD strip_top_left{s->window_top_left.x - s->strip_offset.x,
                                  s->window_top_left.y - s->strip_offset.y};
      add_window(picture(s->window), s->window_top_left, picture(s->strip),
                 translation(strip_top_left));
    } else if (const auto* s = std::get_if<SpriteState>(&e.detail)) {
      add_window(picture(s->mask), s->mask_top_left, picture(s->texture),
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

void FloorScene::add(cairo_surface_t* surface, const cairo_matrix_t& surface_to_user,
                     cairo_surface_t* mask, double mask_x, double mask_y) {
  if (!usable(surface_to_user)) return;
  Composite c;
  c.source = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t user_to_surface = surface_to_user;
  cairo_matrix_invert(&user_to_surface);
  cairo_pattern_set_matrix(c.source, &user_to_surface);
  cairo_pattern_set_filter(c.source, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(c.source, CAIRO_EXTEND_NONE);
  if (mask) {
    c.mask = cairo_pattern_create_for_surface(mask);
    cairo_matrix_t mask_matrix;
    cairo_matrix_init_translate(&mask_matrix, -mask_x, -mask_y);
    cairo_pattern_set_matrix(c.mask, &mask_matrix);
  }
  composites_.push_back(c);
}

void FloorScene::add_window(const Image* window, PointD window_top_left,
                            const Image* content,
                            const cairo_matrix_t& content_to_user) {
  if (!window) return;
  render::WindowLayers layers = render::split_window(*window);
  if (content)
    add(render::image_to_surface(*content, false).get(), content_to_user,
        layers.see_through.get(), window_top_left.x, window_top_left.y);
  add(layers.ornament.get(), translation(window_top_left));
}

void FloorScene::add_text(const StringState& text) {
  if (text.box_width <= 0 || text.box_height <= 0) return;
  render::Surface box = render::make_surface(text.box_width, text.box_height);
  render::Context cr = render::make_context(box.get());
  cairo_translate(cr.get(), -text.box_top_left.x, -text.box_top_left.y);
  render::draw_text_box(cr.get(), text);
  add(box.get(), translation(text.box_top_left));
}

void FloorScene::paint(cairo_t* cr) const {
  for (const Composite& c : composites_) {
    cairo_set_source(cr, c.source);
    if (c.mask) cairo_mask(cr, c.mask);
    else cairo_paint(cr);
  }
}

}  // namespace gh::cli
