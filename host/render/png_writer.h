// Writes a rendered picture to a PNG file with libpng: a picture of up to
// four million pixels as Cairo's own writer writes it (the same bytes),
// a larger one with a faster compression (png_writer.cpp says which).
#pragma once
#include <cairo.h>

#include <string>

#include "host/render/render_error.h"

namespace gh::render {

// Throws RenderError with one line naming the path and Cairo's reason when
// the file cannot be written.
void write_png(cairo_surface_t* picture, const std::string& path);

}  // namespace gh::render
