#include "host/render/element_painter.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <optional>

#include "host/render/image_surface.h"
#include "host/render/text_box.h"

namespace gh::render {
namespace {

// Resampling for turned and scaled bitmaps: bilinear or better.
constexpr cairo_filter_t resample_filter = CAIRO_FILTER_GOOD;
// Largest turned picture or text box drawn through a surface of its own
// and kept (output pixels); larger ones are drawn straight onto the output.
constexpr double max_kept_box_pixels = 4096.0 * 4096.0;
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

// The map from user space to the pixels of `picture`, which holds its
// bitmap from (x, y) on, resampled by its scale.
cairo_matrix_t user_to_picture(const PictureSurface& picture, const cairo_matrix_t& placement) {
  cairo_matrix_t user_to_bitmap = placement;
  cairo_matrix_invert(&user_to_bitmap);
  cairo_matrix_t bitmap_to_surface, user_to_surface;
  cairo_matrix_init(&bitmap_to_surface, picture.scale_x, 0, 0, picture.scale_y,
                    picture.phase_x - picture.x * picture.scale_x,
                    picture.phase_y - picture.y * picture.scale_y);
  cairo_matrix_multiply(&user_to_surface, &user_to_bitmap, &bitmap_to_surface);
  return user_to_surface;
}

// A pattern of `picture` mapped onto user space by `placement` (bitmap
// pixel -> background pixel), resampled with a good filter.
cairo_pattern_t* placed_pattern(const PictureSurface& picture, const cairo_matrix_t& placement,
                                cairo_filter_t filter = resample_filter) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture.surface.get());
  const cairo_matrix_t m = user_to_picture(picture, placement);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  return pattern;
}

// Sets `picture` as the source, mapped onto user space by `placement`. An
// unplaceable map sets a fully transparent source.
void set_placed_source(cairo_t* cr, const PictureSurface& picture,
                       const cairo_matrix_t& placement,
                       cairo_filter_t filter = resample_filter) {
  if (!placeable(placement)) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  cairo_pattern_t* pattern = placed_pattern(picture, placement, filter);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}

// Largest enlargement at which pictures are kept resampled (beyond it they
// are resampled on every paint: kept pictures cost memory in proportion).
constexpr double max_kept_enlargement = 4;

// How many device pixels a background pixel covers when the context only
// scales (and moves): the size at which to take kept pictures. A turned or
// skewed context resamples from the bitmaps themselves.
PictureScale device_scale(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || m.xx > max_kept_enlargement ||
      m.yy > max_kept_enlargement)
    return {};
  return {m.xx, m.yy};
}

cairo_matrix_t translation(PointD to) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, to.x, to.y);
  return m;
}

// A surface covering output pixels `box` (x, y, width, height) of a
// context whose user space maps to output pixels by `ctm`: what is drawn
// into it lands on the same output pixels, and it is composed back pixel
// for pixel.
struct InBox {
  cairo_matrix_t user_to_box;
  int x, y, width, height;
  InBox(const cairo_matrix_t& ctm, const std::array<int, 4>& box)
      : user_to_box(ctm), x(box[0]), y(box[1]), width(box[2]), height(box[3]) {
    user_to_box.x0 -= box[0];
    user_to_box.y0 -= box[1];
  }
  // A transparent surface of the box with `draw` run on it in user space.
  template <class Draw>
  Surface draw(Draw draw) const {
    Surface made = make_surface(width, height);
    Context cr = make_context(made.get());
    cairo_set_matrix(cr.get(), &user_to_box);
    draw(cr.get());
    return made;
  }
  // Paints `drawn` (a surface of the box) on `cr`: onto `target`'s pixels
  // directly when it is given and the box lies within the clip's whole
  // pixels, where the clip is only a copy of whole pixels.
  void paint(cairo_t* cr, cairo_surface_t* drawn, pixman_image_t* target,
             const ElementPainter::Clip& clip, ElementPainter::Drawn& changed) const {
    changed.add({x, y, x + width, y + height});
    if (target && x >= clip.inner_x0 && y >= clip.inner_y0 && x + width <= clip.inner_x1 &&
        y + height <= clip.inner_y1) {
      cairo_surface_flush(drawn);
      pixman_image_t* source = pixman_image_create_bits(
          PIXMAN_a8r8g8b8, width, height,
          reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(drawn)),
          cairo_image_surface_get_stride(drawn));
      if (source) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, x, y, width,
                                 height);
        pixman_image_unref(source);
        return;
      }
    }
    set_source(cr, drawn);
    cairo_paint(cr);
  }
  // Sets `drawn` (a surface of the box) as the source on `cr`.
  void set_source(cairo_t* cr, cairo_surface_t* drawn) const {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(drawn);
    cairo_pattern_set_matrix(pattern, &user_to_box);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
  }
};

struct Painter {
  cairo_t* cr;
  PictureSurfaces& pictures;
  bool black_transparent;
  PictureScale scale;
  const ElementPainter::Clip& clip;
  pixman_image_t* target;  // the target's pixels, when they may be written directly
  ElementPainter::Drawn& changed;
  // Notes a paint whose pixels are not bounded here (any within the clip).
  void anywhere() const { changed.known = false, changed.anything = true; }

  // A picture that turns: resampled once to twice the output scale (at
  // most its own size), then turned and halved on every paint with the
  // bilinear filter, which reads four pixels for each one drawn. Turning a
  // picture resampled to the output scale itself would blur it twice; thin
  // lines would lose contrast.
  const PictureSurface* turned_picture(uint32_t id) const {
    return pictures.picture(id, black_transparent, turned_scale());
  }
  PictureScale turned_scale() const {
    return {std::min(1.0, 2 * scale.x), std::min(1.0, 2 * scale.y)};
  }
  // Bilinear reads every source pixel that matters from a picture at most
  // twice the output size (turning at scale 1 is bilinear in Cairo's good
  // filter too).
  static cairo_filter_t turned_filter() { return CAIRO_FILTER_BILINEAR; }
  // Where a picture whose corner is at background point `at` starts,
  // past a whole output pixel.
  std::optional<PointD> origin_of(PointD at) const {
    if (scale.unit()) return std::nullopt;
    double x = at.x, y = at.y;
    cairo_user_to_device(cr, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return PointD{x - std::floor(x), y - std::floor(y)};
  }
  // A picture moved, not turned: resampled so that it is composed by
  // copying whole pixels.
  const PictureSurface* picture_at(uint32_t id, PointD at) const {
    return pictures.picture(id, black_transparent, scale, origin_of(at));
  }

  // Sets picture `id` (as turned_picture gives it) turned by `placement`
  // as the source: turned into a transparent surface covering the output
  // pixels it may touch, which is then copied at whole pixels. A turn
  // drawn before is that surface kept (see PictureSurfaces::turned), so a
  // needle at rest costs a copy. Every turn goes this way, so the pixels
  // do not depend on whether the surface was kept.
  // With `paint`, paints it rather than setting it as the source.
  void set_turned_source(uint32_t id, const PictureSurface& picture,
                         const cairo_matrix_t& placement, bool paint = false) const {
    if (!placeable(placement)) {
      if (!paint) cairo_set_source_rgba(cr, 0, 0, 0, 0);
      return;
    }
    cairo_matrix_t ctm, to_device;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_multiply(&to_device, &placement, &ctm);
    const std::optional<std::array<int, 4>> box = picture_box(picture, placement, ctm);
    if (!box || double((*box)[2]) * (*box)[3] > max_kept_box_pixels) {
      set_placed_source(cr, picture, placement, turned_filter());
      if (paint) cairo_paint(cr), anywhere();
      return;
    }
    const PictureSurfaces::TurnedKey key{
        .id = id,
        .black_transparent = black_transparent,
        .scale = turned_scale(),
        .matrix = {to_device.xx, to_device.yx, to_device.xy, to_device.yy, to_device.x0,
                   to_device.y0},
        .box = *box,
    };
    const InBox in_box(ctm, *box);
    const Surface drawn = pictures.turned(key, [&] {
      return in_box.draw([&](cairo_t* turn) {
        set_placed_source(turn, picture, placement, turned_filter());
        cairo_paint(turn);
      });
    });
    if (paint)
      in_box.paint(cr, drawn.get(), target, clip, changed);
    else
      in_box.set_source(cr, drawn.get());
  }

  void operator()(const PlacedState& s) const {
    if (const PictureSurface* bitmap = picture_at(s.picture, s.top_left)) {
      note_drawn(*bitmap, translation(s.top_left));
      set_placed_source(cr, *bitmap, translation(s.top_left));
      cairo_paint(cr);
    }
  }

  // Notes the output pixels painting `picture` placed by `placement` may
  // change: those its surface covers, a pixel more on every side (for
  // resampling between pixels), within the clip. A turned or skewed
  // context may resample more widely: any pixel then.
  void note_drawn(const PictureSurface& picture, const cairo_matrix_t& placement) const {
    if (!placeable(placement)) return;  // a transparent source: nothing drawn
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const std::optional<std::array<int, 4>> box =
        ctm.xy != 0 || ctm.yx != 0 ? std::nullopt : picture_box(picture, placement, ctm);
    if (!box) {
      anywhere();
      return;
    }
    changed.add({(*box)[0], (*box)[1], (*box)[0] + (*box)[2], (*box)[1] + (*box)[3]});
  }

  void operator()(const NeedleState& s) const {
    if (const PictureSurface* bitmap = turned_picture(s.picture)) {
      set_turned_source(s.picture, *bitmap, to_cairo(s.bitmap_to_background), true);
    }
  }

  // A text box: drawn into a transparent surface covering the output
  // pixels it may touch (within the clip), which is then copied at whole
  // pixels. The surface is kept (see PictureSurfaces::text), so a readout
  // showing the same text costs a copy instead of a text layout. Every box
  // goes this way, so the pixels do not depend on whether it was kept.
  void operator()(const StringState& s) const {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    std::optional<std::array<int, 4>> box = device_box(
        ctm, {s.box_top_left.x, s.box_top_left.y, double(s.box_width), double(s.box_height)});
    if (!box) return;  // nothing of it shows
    if (double((*box)[2]) * (*box)[3] > max_kept_box_pixels) {
      draw_text_box(cr, s);
      anywhere();
      return;
    }
    const PictureSurfaces::TextKey key{
        .text = shown_text(s),
        .font_face = s.font_face,
        .x = s.box_top_left.x,
        .y = s.box_top_left.y,
        .width = s.box_width,
        .height = s.box_height,
        .foreground = s.foreground_colour,
        .background = s.background_colour,
        .format = s.text_format,
        .weight = s.font_weight,
        .char_count = s.char_count,
        .matrix = {ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0},
        .box = *box,
    };
    const InBox in_box(ctm, *box);
    const Surface drawn =
        pictures.text(key, [&] { return in_box.draw([&](cairo_t* c) { draw_text_box(c, s); }); });
    in_box.paint(cr, drawn.get(), target, clip, changed);
  }

  // The output pixels (x, y, width, height) that `picture` placed by
  // `placement` may touch under `ctm`, within the clip; none when that is
  // empty or the placement cannot be undone.
  std::optional<std::array<int, 4>> picture_box(const PictureSurface& picture,
                                                const cairo_matrix_t& placement,
                                                const cairo_matrix_t& ctm) const {
    cairo_matrix_t surface_to_user = user_to_picture(picture, placement), surface_to_device;
    if (cairo_matrix_invert(&surface_to_user) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_matrix_multiply(&surface_to_device, &surface_to_user, &ctm);
    return device_box(surface_to_device,
                      {0, 0, double(cairo_image_surface_get_width(picture.surface.get())),
                       double(cairo_image_surface_get_height(picture.surface.get()))});
  }

  // The output pixels (x, y, width, height) that user-space rectangle
  // `rect` (x, y, width, height) may touch under `ctm`, within the clip;
  // none when that is empty or the rectangle is not finite.
  std::optional<std::array<int, 4>> device_box(const cairo_matrix_t& ctm,
                                               std::array<double, 4> rect) const {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    const auto [rx, ry, rw, rh] = rect;
    for (auto [cx, cy] : {std::pair{rx, ry}, {rx + rw, ry}, {rx, ry + rh}, {rx + rw, ry + rh}}) {
      cairo_matrix_transform_point(&ctm, &cx, &cy);
      x0 = std::min(x0, cx), y0 = std::min(y0, cy), x1 = std::max(x1, cx), y1 = std::max(y1, cy);
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
      return std::nullopt;
    x0 = std::max(std::floor(x0) - 1, std::floor(clip.x0));
    y0 = std::max(std::floor(y0) - 1, std::floor(clip.y0));
    x1 = std::min(std::ceil(x1) + 1, std::ceil(clip.x1));
    y1 = std::min(std::ceil(y1) + 1, std::ceil(clip.y1));
    if (!(x1 > x0 && y1 > y0)) return std::nullopt;
    return std::array<int, 4>{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
  }


  void operator()(const MovingImageState& s) const {
    anywhere();
    const PointD strip_top_left{s.window_top_left.x - s.strip_offset.x,
                                s.window_top_left.y - s.strip_offset.y};
    paint_through_window(s.window, s.window_top_left, picture_at(s.strip, strip_top_left),
                         translation(strip_top_left));
  }

  void operator()(const SpriteState& s) const {
    anywhere();
    const cairo_matrix_t placement = to_cairo(s.texture_to_background);
    const bool moved_only = placement.xx == 1 && placement.yy == 1 && placement.xy == 0 &&
                            placement.yx == 0;
    paint_through_window(s.mask, s.mask_top_left,
                         moved_only ? picture_at(s.texture, {placement.x0, placement.y0})
                                    : turned_picture(s.texture),
                         placement, moved_only ? std::nullopt : std::optional(s.texture));
  }

  // The content shows where the window is near black; the window's own
  // coloured pixels are drawn over it. `turned`: the content's picture id
  // when it turns.
  void paint_through_window(uint32_t window_id, PointD window_top_left,
                            const PictureSurface* content,
                            const cairo_matrix_t& content_placement,
                            std::optional<uint32_t> turned = std::nullopt) const {
    if (!placeable(translation(window_top_left))) return;
    const WindowLayers* layers = pictures.window(window_id, scale, origin_of(window_top_left));
    if (!layers) return;
    const PictureSurface& see_through = layers->see_through;
    if (content && see_through.surface) {
      if (turned)
        set_turned_source(*turned, *content, content_placement);
      else
        set_placed_source(cr, *content, content_placement);
      cairo_pattern_t* mask = placed_pattern(see_through, translation(window_top_left));
      cairo_mask(cr, mask);
      cairo_pattern_destroy(mask);
    }
    if (layers->ornament.surface) {
      set_placed_source(cr, layers->ornament, translation(window_top_left));
      cairo_paint(cr);
    }
  }
};

}  // namespace

bool placeable(const Affine& placement) { return placeable(to_cairo(placement)); }

void paint_element(cairo_t* cr, const ElementState& element,
                   PictureSurfaces& pictures) {
  ElementPainter(cr, pictures).paint(element);
}

void ElementPainter::Drawn::add(const std::array<int, 4>& r) {
  if (!anything) {
    rect = r;
  } else {
    rect = {std::min(rect[0], r[0]), std::min(rect[1], r[1]), std::max(rect[2], r[2]),
            std::max(rect[3], r[3])};
  }
  anything = true;
}

ElementPainter::Clip ElementPainter::clip_of(cairo_t* cr,
                                             std::optional<std::array<double, 4>> clip_rect) {
  Clip clip;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &clip.x0, &clip.y0, &clip.x1, &clip.y1);
  cairo_restore(cr);
  cairo_surface_t* surface = cairo_get_target(cr);
  if (!clip_rect || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return clip;
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const auto [x0, y0, x1, y1] = *clip_rect;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return clip;
  clip.inner_x0 = int(std::clamp(std::ceil(x0), 0.0, double(width)));
  clip.inner_y0 = int(std::clamp(std::ceil(y0), 0.0, double(height)));
  clip.inner_x1 = int(std::clamp(std::floor(x1), 0.0, double(width)));
  clip.inner_y1 = int(std::clamp(std::floor(y1), 0.0, double(height)));
  return clip;
}

ElementPainter::ElementPainter(cairo_t* cr, PictureSurfaces& pictures,
                               std::optional<std::array<double, 4>> clip_rect)
    : ElementPainter(cr, pictures, clip_of(cr, clip_rect)) {}

ElementPainter::ElementPainter(cairo_t* cr, PictureSurfaces& pictures, const Clip& clip)
    : cr_(cr), pictures_(pictures), clip_(clip) {
  cairo_surface_t* surface = cairo_get_target(cr);
  double offset_x = 0, offset_y = 0;
  cairo_surface_get_device_offset(surface, &offset_x, &offset_y);
  if (clip_.inner_x1 <= clip_.inner_x0 || clip_.inner_y1 <= clip_.inner_y0 ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 ||
      cairo_get_group_target(cr) != surface || offset_x != 0 || offset_y != 0 ||
      cairo_get_operator(cr) != CAIRO_OPERATOR_OVER || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    return;
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return;
  target_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                     reinterpret_cast<uint32_t*>(data),
                                     cairo_image_surface_get_stride(surface));
  if (target_) surface_ = surface;
}

ElementPainter::~ElementPainter() {
  if (!target_) return;
  pixman_image_unref(target_);
  cairo_surface_mark_dirty(surface_);
}

void ElementPainter::paint(const ElementState& element) {
  if (element.hidden) return;
  pictures_.trim();
  const Painter painter{cr_, pictures_, element.black_transparent, device_scale(cr_), clip_,
                        element.failed ? nullptr : target_, drawn_};
  if (!element.failed) {
    std::visit(painter, element.detail);
    return;
  }
  painter.anywhere();
  cairo_push_group(cr_);
  std::visit(painter, element.detail);
  cairo_pattern_t* drawn = cairo_pop_group(cr_);
  cairo_set_source(cr_, drawn);
  cairo_paint(cr_);
  cairo_set_source_rgba(cr_, failure_tint[0], failure_tint[1], failure_tint[2],
                        failure_tint[3]);
  cairo_mask(cr_, drawn);
  cairo_pattern_destroy(drawn);
}

}  // namespace gh::render
