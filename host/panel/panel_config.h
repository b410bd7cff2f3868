// The panel configuration: which gauges a panel window shows, and where.
//
//   [Window00]
//   size_mm=1024,768          ; the window's design size
//   gauge00=Orvane.Clock!Orvane.Clock, 10, 20, 150      ; x, y, width
//   gauge01=Orvane_hsi!TK_ORVANE_HSI, 200, 20, 300, 280 ; ... height
//
// Positions and sizes are in the window's design units. A gauge line names
// its module by file name without extension and its gauge by gauge name. A
// width without a height keeps the gauge's aspect; no width at all means the
// module's own default width. Comments start with ';' or '//'. Sections and
// keys other than windows, size_mm and gaugeNN belong to the rest of an
// aircraft's panel file and are ignored.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh {

// One line: "FILE:LINE: what was wrong".
struct PanelConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct GaugePlacement {
  std::string key;     // gauge00
  std::string module;  // file name without extension
  std::string gauge;   // gauge name
  double x = 0, y = 0;
  std::optional<double> width, height;
  int line = 0;
};

struct PanelWindow {
  std::string name;  // Window00
  double width = 0, height = 0;
  std::vector<GaugePlacement> gauges;
  int line = 0;
};

struct PanelConfig {
  std::string path;
  std::vector<PanelWindow> windows;
};

PanelConfig parse_panel_config(const std::string& text,
                               const std::string& path);
PanelConfig load_panel_config(const std::string& path);

}  // namespace gh
