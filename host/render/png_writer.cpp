#include "host/render/png_writer.h"

namespace gh::render {

void write_png(cairo_surface_t* picture, const std::string& path) {
  cairo_surface_flush(picture);
  const cairo_status_t status = cairo_surface_write_to_png(picture, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS)
    throw RenderError("cannot write PNG '" + path + "': " +
                      cairo_status_to_string(status));
}

}  // namespace gh::render
