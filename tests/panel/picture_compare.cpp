/*
 * Counts the pixels of a rendered picture that have no close match in a reference surface of the
 * same size. Each picture pixel is tried against the reference pixels in the 3×3 block around its
 * own position, clipped at the borders, and the search stops at the first one whose every byte is
 * within the tolerance. Pictures of different sizes return at once with both counts left at zero.
 */
#include "tests/panel/picture_compare.h"

#include <cstdint>
#include <cstdlib>

namespace gh::test {
namespace {

// Each of the four bytes is compared on its own: with tolerance 48, bytes 0x80 and 0xB0 pass, but
// 0x80 and 0xB1 fail.
bool close(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace

CompareResult compare_pictures(cairo_surface_t* picture, cairo_surface_t* reference,
                               int channel_tolerance) {
  CompareResult r;
  cairo_surface_flush(picture);
  cairo_surface_flush(reference);
  const int w = cairo_image_surface_get_width(picture);
  const int h = cairo_image_surface_get_height(picture);
  r.same_size = w == cairo_image_surface_get_width(reference) &&
                h == cairo_image_surface_get_height(reference);
  if (!r.same_size) return r;
  auto at = [](cairo_surface_t* s, int x, int y) {
    const uint8_t* row = cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
  };
  r.total = long(w) * h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = at(picture, x, y);
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy)
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int rx = x + dx, ry = y + dy;
          if (rx >= 0 && ry >= 0 && rx < w && ry < h)
            matched = close(p, at(reference, rx, ry), channel_tolerance);
        }
      if (!matched) ++r.mismatched;
    }
  return r;
}

}  // namespace gh::test
