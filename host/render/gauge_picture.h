// Draws a whole gauge: its plotted elements bottom first, at the gauge's own
// pixel size or scaled to a requested width, optionally with its mouse areas
// outlined on top.
#pragma once
#include <vector>

#include "host/render/cairo_handles.h"
#include "host/render/element_painter.h"
#include "host/render/render_error.h"
#include "host/runtime/gauge_instance.h"

namespace gh::render {

// Widest picture we draw, so a typo cannot ask for gigabytes.
inline constexpr int max_output_width = 8192;

struct PictureOptions {
  int width = 0;  // output width in pixels; 0 = the gauge's own size
  bool mouse_overlay = false;
};

// What one plotted frame of a gauge consists of.
struct GaugeScene {
  int width = 0, height = 0;  // background pixels
  const std::vector<ElementState>* elements = nullptr;
  PictureLookup pictures;
  std::vector<MouseArea> mouse_areas;
};

GaugeScene scene_of(const GaugeInstance& gauge);

// Throws RenderError for a gauge without a size or an unusable width.
Surface draw_gauge(const GaugeScene& scene, const PictureOptions& options);

}  // namespace gh::render
