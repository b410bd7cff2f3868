// Helpers for renderer tests: synthetic pictures and pixel reads.
#pragma once
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <map>

#include "host/render/element_painter.h"
#include "host/pe/dib.h"

namespace gh::render::testing {

inline Image solid_image(int width, int height, uint32_t rgb) {
  Image image{.width = width, .height = height, .bits_per_pixel = 24, .pixels = {}};
  image.pixels.assign(size_t(width) * height, rgb);
  return image;
}

inline void set_pixel(Image& image, int x, int y, uint32_t rgb) {
  image.pixels[size_t(y) * image.width + x] = rgb;
}

// 0x00RRGGBB of an opaque pixel, or 0xFF000000 | rgb-ish for partly
// transparent ones (alpha kept in the top byte so tests can see it).
inline uint32_t pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint32_t argb = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
  return (argb >> 24) == 0xFF ? (argb & 0xFFFFFF) : argb;
}

inline int red(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
inline int green(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
inline int blue(uint32_t rgb) { return rgb & 0xFF; }

// Pictures by id for the painter.
struct PictureSet {
  std::map<uint32_t, Image> images;
  PictureLookup lookup() const {
    return [this](uint32_t id) -> const Image* {
      auto it = images.find(id);
      return it == images.end() ? nullptr : &it->second;
    };
  }
};

// The affine map a needle's bitmap is drawn with: the bitmap's pivot lands
// on the background pivot, turned clockwise on the screen by `degrees`.
inline Affine needle_map(PointD pivot_on_background, PointD pivot_in_bitmap,
                         double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return {.xx = c, .yx = s, .xy = -s, .yy = c,
          .x0 = pivot_on_background.x - (c * pivot_in_bitmap.x - s * pivot_in_bitmap.y),
          .y0 = pivot_on_background.y - (s * pivot_in_bitmap.x + c * pivot_in_bitmap.y)};
}

}  // namespace gh::render::testing
