/*
 * Draws a scene into a new surface. It checks the size and width, then scales user space so
 * background pixels land on output pixels. Each element is painted bottom first, all sharing one
 * PictureSurfaces, then the optional mouse overlay; a Cairo error becomes a RenderError.
 */
#include "host/render/gauge_picture.h"

#include <cmath>
#include <string>

#include "host/render/mouse_overlay.h"

namespace gh::render {

Surface draw_gauge(const GaugeScene& scene, const PictureOptions& options) {
  if (scene.width <= 0 || scene.height <= 0)
    throw RenderError("the gauge has no size (no background picture installed)");
  if (options.width < 0 || options.width > max_output_width)
    throw RenderError("width " + std::to_string(options.width) +
                      " is outside 1.." + std::to_string(max_output_width));
  // Example: a background 200 wide and a requested width of 300 give scale 1.5, so a height of 150
  // becomes 225; width 0 keeps scale 1.
  const double scale = options.width ? double(options.width) / scene.width : 1.0;
  const int out_width = options.width ? options.width : scene.width;
  // At least one row, however small the scale makes the height.
  const int out_height = std::max(1, int(std::lround(scene.height * scale)));

  Surface picture = make_surface(out_width, out_height);
  Context cr = make_context(picture.get());
  cairo_scale(cr.get(), scale, scale);
  if (scene.elements) {
    PictureSurfaces surfaces(scene.pictures);
    for (const ElementState& element : *scene.elements)
      paint_element(cr.get(), element, surfaces);
  }
  if (options.mouse_overlay) draw_mouse_overlay(cr.get(), scene.mouse_areas);
  // A Cairo context's error status stays set once any step fails, so one check after all drawing
  // catches every failure.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw RenderError(std::string("drawing failed: ") +
                      cairo_status_to_string(cairo_status(cr.get())));
  return picture;
}

}  // namespace gh::render
