// Canvas: an opaque Cairo RGB24 surface that starts pure black.
#include "artwork/art.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace art {

// Converts to radians and uses cos and sin directly. Because y grows downward, positive angles
// turn clockwise and -90 lies straight above the centre. For example, radius 10 at 0 degrees from
// (5, 5) gives (15, 5).
Point polar(Point centre, double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

// The inverse of polar, computed with atan2 in y-down space. A target directly above the pivot
// gives -90.
double angle_to(Point from, Point to) {
  return std::atan2(to.y - from.y, to.x - from.x) * 180.0 / std::numbers::pi;
}

// RGB24 has no alpha channel, so pixels stay opaque. The surface is painted black explicitly
// rather than relying on its initial memory.
Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("canvas size must be positive");
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot create canvas");
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_paint(cr_);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// RGB24 pixels are native-endian 32-bit words 0x00RRGGBB.
static std::uint32_t* word_at(cairo_surface_t* s, int x, int y) {
  // Rows are addressed by Cairo's stride, not by 4 * width, since Cairo may pad rows.
  unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<std::uint32_t*>(row) + x;
}

Rgb Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside canvas");
  // Flushing makes pending Cairo drawing reach memory before the word is read directly.
  cairo_surface_flush(surface_);
  const std::uint32_t w = *word_at(surface_, x, y);
  // The top byte is ignored; red, green and blue come from bits 16, 8 and 0.
  return {static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(w)};
}

std::vector<Rgb> Canvas::pixels() const {
  cairo_surface_flush(surface_);
  std::vector<Rgb> out;
  out.reserve(static_cast<std::size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t w = *word_at(surface_, x, y);
      out.push_back({static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                     static_cast<std::uint8_t>(w)});
    }
  }
  return out;
}

void Canvas::set_pixel(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside canvas");
  cairo_surface_flush(surface_);
  *word_at(surface_, x, y) = (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
  // Marks the written pixel dirty, telling Cairo its memory changed outside Cairo so later drawing
  // accounts for it.
  cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

}  // namespace art
