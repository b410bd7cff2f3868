// A panel window's background picture: a BMP file beside the panel file,
// 8 or 24 bits (any depth decode_dib reads), drawn over the window's whole
// size; its pure black is see-through, as in gauge pictures.
#pragma once
#include <string>

#include <cairo.h>

#include "host/pe/dib.h"

namespace gh {

// Largest background file read (a 4096 x 4096 24-bit picture is 48 MiB).
inline constexpr size_t max_background_file_size = size_t(64) << 20;

// Reads and decodes the picture; throws PanelConfigError with one line
// naming the file and what is wrong.
Image read_background_picture(const std::string& path);

// Paints `picture` stretched over the rectangle (x, y, width, height) of
// `cr`'s user space; its pure black leaves what is below showing.
void paint_background_picture(cairo_t* cr, const Image& picture, double x, double y,
                              double width, double height);

}  // namespace gh
