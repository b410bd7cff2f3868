#include "host/render/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace gh::render {
namespace {

// How hard a picture is compressed. Up to `large_picture` pixels, as Cairo's
// own writer does (libpng's defaults: zlib level 6, every filter tried on
// every row), so those files are the same byte for byte; larger pictures,
// where that costs seconds, with zlib's level 1 and one filter (each row
// as the difference from the row above, which suits pictures enlarged from
// small bitmaps): several times faster, for files about 40 % larger.
constexpr double large_picture = 4e6;
constexpr int fast_level = 1;
constexpr int fast_filters = PNG_FILTER_UP;

struct WriteState {
  char message[200] = "";
};

void on_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

void write_png(cairo_surface_t* picture, const std::string& path) {
  cairo_surface_flush(picture);
  const cairo_format_t format = cairo_image_surface_get_format(picture);
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS ||
      (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
    throw RenderError("cannot write PNG '" + path + "': not a colour picture");
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const unsigned char* data = cairo_image_surface_get_data(picture);

  // Opaque pictures are written without alpha, as Cairo writes them.
  bool opaque = true;
  if (format == CAIRO_FORMAT_ARGB32)
    for (int y = 0; y < height && opaque; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x = 0; x < width; ++x)
        if ((row[x] >> 24) != 0xFF) {
          opaque = false;
          break;
        }
    }
  const int channels = opaque ? 3 : 4;
  std::vector<png_byte> row(size_t(width) * size_t(channels));

  // Only C calls between setjmp and the end: libpng's errors jump back here.
  WriteState state;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw RenderError("cannot write PNG '" + path + "': cannot open the file");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool written = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A white background colour, as Cairo writes it.
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 0xFF;
    png_set_bKGD(png, info, &white);
    if (double(width) * double(height) > large_picture) {
      png_set_compression_level(png, fast_level);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, fast_filters);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const auto* pixel = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      png_byte* out = row.data();
      for (int x = 0; x < width; ++x, out += channels) {
        const uint32_t p = pixel[x];
        const uint32_t a = opaque ? 0xFF : p >> 24;
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 0xFF) {
          // Cairo's premultiplied colour back to straight colour.
          r = a ? (r * 255 + a / 2) / a : 0;
          g = a ? (g * 255 + a / 2) / a : 0;
          b = a ? (b * 255 + a / 2) / a : 0;
        }
        out[0] = png_byte(r), out[1] = png_byte(g), out[2] = png_byte(b);
        if (!opaque) out[3] = png_byte(a);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    throw RenderError("cannot write PNG '" + path + "': " +
                      (state.message[0] ? state.message : "write error"));
}

}  // namespace gh::render
