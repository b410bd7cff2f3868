/*
 * Turns 0x00RRGGBB bitmaps into Cairo surfaces cropped to the pixels that show, with their offset
 * in the bitmap. convert() finds those bounds, picks the format and writes the pixels directly.
 * resample() redraws a cropped picture at a scale and fractional phase, with a margin for filtered
 * edges. picture_layer() puts one layer back at full bitmap size.
 */
#include "host/render/image_surface.h"

#include <algorithm>
#include <cmath>

namespace gh::render {
namespace {

// Alpha byte of a fully opaque ARGB32 pixel; ORed onto an RGB value it gives a premultiplied pixel
// equal to the unpremultiplied one.
constexpr uint32_t opaque = 0xFF000000u;

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
};

// The bounds of the pixels `shows` accepts; empty (right <= left) for none.
template <class Test>
Box bounds_of(const Image& image, Test shows) {
  // Starts inverted so the first accepted pixel sets every side; with none accepted, right stays 0
  // and left stays the width, which is empty.
  Box box{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (shows(image.at(x, y) & 0xFFFFFFu)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// Fills a new surface of `format` with the part of the bitmap that shows;
// `value_of` maps a 0x00RRGGBB pixel to the surface's pixel value (a
// premultiplied ARGB32 value, or an A8 alpha), 0 where nothing shows.
template <class Pixel, class Map>
PictureSurface convert(const Image& image, cairo_format_t format, Map value_of) {
  const Box box = bounds_of(image, [&](uint32_t rgb) { return value_of(rgb) != 0; });
  // Nothing shows: an empty PictureSurface with no surface.
  if (box.right <= box.left) return {};
  if (format == CAIRO_FORMAT_ARGB32) {
    // A box whose every pixel maps to alpha 0xFF is stored as RGB24, the format GaugeCanvas checks
    // for an opaque background; a transparent pixel inside the box keeps ARGB32.
    bool opaque_box = true;
    for (int y = box.top; y < box.bottom && opaque_box; ++y)
      for (int x = box.left; x < box.right; ++x)
        if ((uint32_t(value_of(image.at(x, y) & 0xFFFFFFu)) >> 24) != 0xFF) {
          opaque_box = false;
          break;
        }
    if (opaque_box) format = CAIRO_FORMAT_RGB24;
  }
  // x and y place the cropped surface back at its bitmap position.
  PictureSurface out{
      .surface = Surface(cairo_image_surface_create(format, box.right - box.left,
                                                    box.bottom - box.top)),
      .x = box.left,
      .y = box.top,
  };
  // Flushed before its data is written directly, and marked dirty afterwards so Cairo rereads it.
  cairo_surface_flush(out.surface.get());
  unsigned char* data = cairo_image_surface_get_data(out.surface.get());
  const int stride = cairo_image_surface_get_stride(out.surface.get());
  for (int y = box.top; y < box.bottom; ++y) {
    // Rows are `stride` bytes apart, which can be more than width times the pixel size.
    auto* row = reinterpret_cast<Pixel*>(data + size_t(y - box.top) * stride);
    for (int x = box.left; x < box.right; ++x)
      row[x - box.left] = Pixel(value_of(image.at(x, y) & 0xFFFFFFu));
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

}  // namespace

PictureSurface image_to_surface(const Image& image, bool black_transparent) {
  return convert<uint32_t>(image, CAIRO_FORMAT_ARGB32, [&](uint32_t rgb) {
    // A pure black pixel becomes fully transparent only when `black_transparent` is set; every
    // other pixel is opaque.
    return black_transparent && rgb == pure_black ? 0u : opaque | rgb;
  });
}

PictureSurface resample(const PictureSurface& picture, double scale_x, double scale_y,
                        double phase_x, double phase_y) {
  if (!picture.surface) return {};
  cairo_surface_t* source = picture.surface.get();
  const int width = cairo_image_surface_get_width(source);
  const int height = cairo_image_surface_get_height(source);
  // A8 stays an alpha mask; every other format becomes ARGB32, since filtered edges need partial
  // alpha.
  const cairo_format_t format = cairo_image_surface_get_format(source) == CAIRO_FORMAT_A8
                                    ? CAIRO_FORMAT_A8
                                    : CAIRO_FORMAT_ARGB32;
  // An enlarged picture's edges fade over half a bitmap pixel beyond it
  // (bilinear): kept with margins holding that fringe.
  const int margin_x = scale_x > 1 ? int(std::ceil(scale_x / 2)) + 1 : 0;
  // Example: scale 3 gives ceil(1.5) + 1 = 3 pixels of margin on each side.
  const int margin_y = scale_y > 1 ? int(std::ceil(scale_y / 2)) + 1 : 0;
  // The phase is shifted into the margin. Width example: 10 pixels at scale 3 with phase 0.5 gives
  // ceil(30 + 3.5) + 3 = 37; the 1e-9 stops an exact integer from rounding up.
  phase_x += margin_x;
  phase_y += margin_y;
  PictureSurface out{
      .surface = Surface(cairo_image_surface_create(
          format, std::max(1, int(std::ceil(width * scale_x + phase_x - 1e-9)) + margin_x),
          std::max(1, int(std::ceil(height * scale_y + phase_y - 1e-9)) + margin_y))),
      .x = picture.x,
      .y = picture.y,
      .scale_x = scale_x * picture.scale_x,
      .scale_y = scale_y * picture.scale_y,
      .phase_x = phase_x,
      .phase_y = phase_y,
  };
  cairo_t* cr = cairo_create(out.surface.get());
  cairo_translate(cr, phase_x, phase_y);
  cairo_scale(cr, scale_x, scale_y);
  cairo_set_source_surface(cr, source, 0, 0);
  // With EXTEND_NONE everything outside the source is transparent, so the filter fades the edges
  // into the margins.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

WindowLayers split_window(const Image& window) {
  return {
      // An alpha-only mask: Cairo composes it faster than a colour one.
      .see_through = convert<uint8_t>(window, CAIRO_FORMAT_A8, [](uint32_t rgb) {
        // Only the see-through colour passes the mask; every other pixel is masked out.
        return rgb == window_see_through ? 0xFFu : 0u;
      }),
      .ornament = convert<uint32_t>(window, CAIRO_FORMAT_ARGB32, [](uint32_t rgb) {
        // The ornament is what is left: neither black nor see-through, drawn opaque.
        return rgb == pure_black || rgb == window_see_through ? 0u : opaque | rgb;
      }),
  };
}

// Rebuilds one layer at the bitmap's full size with the cropped part at its offset; an image
// without size gives null.
Surface picture_layer(const Image& image, PictureLayer layer) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  PictureSurface part;
  switch (layer) {
    case PictureLayer::opaque: part = image_to_surface(image, false); break;
    case PictureLayer::black_transparent: part = image_to_surface(image, true); break;
    case PictureLayer::see_through: part = split_window(image).see_through; break;
    case PictureLayer::ornament: part = split_window(image).ornament; break;
  }
  Surface whole = make_surface(image.width, image.height);
  // When nothing of the layer shows, the surface is returned as make_surface made it.
  if (!part.surface) return whole;
  Context cr = make_context(whole.get());
  if (cairo_image_surface_get_format(part.surface.get()) == CAIRO_FORMAT_A8) {
    // An A8 part is drawn as white through the mask.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_mask_surface(cr.get(), part.surface.get(), part.x, part.y);
  } else {
    cairo_set_source_surface(cr.get(), part.surface.get(), part.x, part.y);
    cairo_paint(cr.get());
  }
  return whole;
}

}  // namespace gh::render
