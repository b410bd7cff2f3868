#include "image_surface.h"

#include <cstring>

namespace gh::render {
namespace {

constexpr uint32_t opaque = 0xFF000000u;

// Fills a new ARGB32 surface pixel by pixel; `argb_of` maps a 0x00RRGGBB
// pixel to a premultiplied ARGB32 value (opaque colours or 0).
template <class Map>
Surface convert(const Image& image, Map argb_of) {
  Surface surface = make_surface(image.width, image.height);
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < image.width; ++x) row[x] = argb_of(image.at(x, y) & 0xFFFFFFu);
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

Surface image_to_surface(const Image& image, bool black_transparent) {
  return convert(image, [&](uint32_t rgb) {
    return black_transparent && rgb == pure_black ? 0u : opaque | rgb;
  });
}

WindowLayers split_window(const Image& window) {
  return {
      .see_through = convert(window, [](uint32_t rgb) {
        return rgb == window_see_through ? opaque : 0u;
      }),
      .ornament = convert(window, [](uint32_t rgb) {
        return rgb == pure_black || rgb == window_see_through ? 0u : opaque | rgb;
      }),
  };
}

}  // namespace gh::render
