/*
 * Reads a BMP file into an Image and paints such an Image stretched over a rectangle. Reading goes
 * through read_regular_file with a size cap, checks the "BM" signature, then passes the bytes
 * after the 14-byte file header to decode_dib. Every failure, including a PeError from decoding,
 * becomes a PanelConfigError whose message starts with the path. Painting converts the Image to a
 * Cairo surface and scales it into the caller's user space.
 */
#include "host/panel/background_picture.h"

#include <cstdint>
#include <span>

#include "host/panel/panel_config.h"
#include "host/pe/file_check.h"
#include "host/pe/pe_image.h"
#include "host/render/image_surface.h"

namespace gh {

Image read_background_picture(const std::string& path) {
  // fail always throws; its Image return type only lets the callers below write `return fail(...)`
  // in a function that returns Image.
  auto fail = [&](const std::string& what) -> Image {
    throw PanelConfigError(path + ": " + what);
  };
  const FileBytes file = read_regular_file(path, max_background_file_size);
  // too_large is tested before problem, so an oversized file gets the size message.
  if (file.too_large) return fail("background picture larger than 64 MiB");
  if (!file.problem.empty()) return fail(file.problem);
  const std::string& bytes = file.bytes;
  // A BMP file is its 14-byte file header ("BM", sizes, pixel offset) and
  // then what a bitmap resource holds.
  constexpr size_t file_header = 14;
  if (bytes.size() < file_header || bytes[0] != 'B' || bytes[1] != 'M')
    return fail("not a BMP picture");
  try {
    return decode_dib(std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + file_header,
                                bytes.size() - file_header));
  } catch (const PeError& e) {
    return fail(std::string("background picture: ") + e.what());
  }
}

void paint_background_picture(cairo_t* cr, const Image& picture, double x, double y,
                              double width, double height) {
  if (picture.width <= 0 || picture.height <= 0) return;
  const render::PictureSurface surface = render::image_to_surface(picture, true);
  // A picture that yields no surface paints nothing.
  if (!surface.surface) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // The scale maps picture pixels onto the target rectangle: a 200-pixel-wide picture over 400
  // units gets an x scale of 2.
  cairo_scale(cr, width / picture.width, height / picture.height);
  cairo_set_source_surface(cr, surface.surface.get(), surface.x, surface.y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // The filled rectangle is exactly the surface, placed at its own offset in picture pixels, so
  // nothing outside the surface's pixels is painted.
  cairo_rectangle(cr, surface.x, surface.y, cairo_image_surface_get_width(surface.surface.get()),
                  cairo_image_surface_get_height(surface.surface.get()));
  cairo_fill(cr);
  // Restoring undoes the translate, scale and source, so the caller's context is unchanged
  // afterwards.
  cairo_restore(cr);
}

}  // namespace gh
