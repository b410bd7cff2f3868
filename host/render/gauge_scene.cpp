#include "gauge_picture.h"

namespace gh::render {

// Kept apart from the drawing so the painter can be used (and tested) on
// element states that did not come from a running module.
GaugeScene scene_of(const GaugeInstance& gauge) {
  return {
      .width = gauge.info().background_width,
      .height = gauge.info().background_height,
      .elements = &gauge.elements(),
      .pictures = [&gauge](uint32_t id) { return gauge.image(id); },
      .mouse_areas = gauge.mouse_areas(),
  };
}

}  // namespace gh::render
