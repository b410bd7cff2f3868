// A panel window of several gauges, run and drawn together.
//
// Each placement of the configuration gets its own module instance (a gauge
// may appear twice); all share one HostEnvironment, so a key event from one
// gauge is seen by every other on its next update. Modules are looked up as
// <gauge dir>/<module>.gau; the gauge name must match the module's header.
// A gauge that faults stops and is drawn as it last was; the panel goes on.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "panel/panel_config.h"
#include "render/cairo_handles.h"
#include "render/picture_surfaces.h"
#include "runtime/gauge_instance.h"

namespace gh {

struct PanelGauge {
  GaugePlacement placement;
  std::unique_ptr<GaugeInstance> instance;
  // The gauge's pictures as surfaces, kept from one drawing to the next.
  std::unique_ptr<render::PictureSurfaces> pictures = nullptr;
  // Where the gauge sits, in window design units.
  double x = 0, y = 0, width = 0, height = 0;
};

struct PanelClick {
  const PanelGauge* gauge = nullptr;  // null: no gauge there
  ClickResult result;
  int gauge_x = 0, gauge_y = 0;       // the point in gauge background pixels
};

class Panel {
 public:
  // Loads, installs and initialises every gauge of one window; throws
  // PanelConfigError naming the configuration line of a bad gauge.
  Panel(const PanelConfig& config, size_t window_index,
        const std::string& gauge_dir, HostEnvironment& env);

  const PanelWindow& window() const { return window_; }
  std::vector<PanelGauge>& gauges() { return gauges_; }
  const std::vector<PanelGauge>& gauges() const { return gauges_; }

  // One host frame for every gauge still running (update, generate, draw).
  void frame();

  // The panel drawn `width_px` pixels wide (aspect of the window kept).
  render::Surface draw(int width_px, bool mouse_overlay = false) const;

  // A click at a pixel of a picture drawn `width_px` wide.
  PanelClick click(double px, double py, int width_px);

  // "module!gauge: message" for every gauge that has stopped.
  std::vector<std::string> faults() const;

 private:
  PanelWindow window_;
  std::vector<PanelGauge> gauges_;
};

// The directory holding the configuration file ("." for a bare name).
std::string directory_of(const std::string& path);

}  // namespace gh
