#include "host/render/gauge_picture.h"

namespace gh::render {

// Kept apart from the drawing so the painter can be used (and tested) on
// element states that did not come from a running module.
GaugeScene scene_of(const GaugeInstance& gauge) {
  int width = gauge.info().background_width, height = gauge.info().background_height;
  // A moving image as root (the trim wheel) shows only its window: the
  // window, not the longer strip, is the whole gauge.
  const auto& elements = gauge.elements();
  if (!elements.empty())
    if (const auto* root = std::get_if<MovingImageState>(&elements.front().detail)) {
      width = root->window_width;
      height = root->window_height;
    }
  return {
      .width = width,
      .height = height,
      .elements = &gauge.elements(),
      .pictures = [&gauge](uint32_t id) { return gauge.image(id); },
      .mouse_areas = gauge.mouse_areas(),
  };
}

}  // namespace gh::render
