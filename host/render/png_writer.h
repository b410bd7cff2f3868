// Writes a rendered picture to a PNG file.
#pragma once
#include <cairo.h>

#include <string>

#include "host/render/render_error.h"

namespace gh::render {

// Throws RenderError with one line naming the path and Cairo's reason when
// the file cannot be written.
void write_png(cairo_surface_t* picture, const std::string& path);

}  // namespace gh::render
