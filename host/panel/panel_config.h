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
// module's own default width. Comments start with ';' or '//'.
//
// A window also reads `file=` (its background picture, a BMP beside the
// panel file; `file_1024=` when there is no `file=`), `position=`,
// `visible=` and `ident=` (kept as written), and its title from the
// `[Window Titles]` section (`Window00=Main panel`). A window without
// size_mm but with a background picture takes the picture's size (see
// load_panel_config). Every other section, key, comment and blank line
// belongs to the rest of an aircraft's panel file: it is read past and kept
// in `text`, which rewrite_panel_text() writes back byte for byte.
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

// A placed gauge whose module file is not in the gauge folder.
struct MissingModuleError : PanelConfigError {
  using PanelConfigError::PanelConfigError;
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
  std::string title;       // from [Window Titles]; empty when not named there
  std::string background;  // file= as written; empty: none
  std::string position, visible, ident;  // as written; empty when absent
  int size_line = 0;       // the size_mm line; 0: none
  int background_line = 0;
};

struct PanelConfig {
  std::string path;
  std::vector<PanelWindow> windows;
  std::string text;  // the file's bytes as read
  // "FILE:LINE: what" for what a host reads differently from what the
  // author may mean: a gap or a repeat in gaugeNN numbering, a key a
  // window does not have.
  std::vector<std::string> warnings;
};

PanelConfig parse_panel_config(const std::string& text,
                               const std::string& path);
// Reads the file (at most 1 MiB); a window without size_mm takes the size
// of its background picture.
PanelConfig load_panel_config(const std::string& path);
// The panel file's bytes as they are now (a regular file of at most 1 MiB,
// read without blocking); throws PanelConfigError.
std::string read_panel_file(const std::string& path);

// The background picture of `window` as a path: beside the panel file.
// Empty when the window has none. Throws PanelConfigError when file= names
// anything but a file name in that folder.
std::string background_path(const PanelConfig& config, const PanelWindow& window);

// The panel text with `edited` windows (same count and order as
// config.windows) written over it. Only lines that must change change: a
// gaugeNN line whose placement differs gets its value replaced (key,
// spacing and a trailing comment kept), a gaugeNN line whose key is gone
// is removed, a gauge with a new key is inserted after the window's last
// gauge line (with the line ending used there), a changed size_mm line
// gets its value replaced (or a line is added after the header). Every
// other byte stays as it was. Throws PanelConfigError for an edit that
// does not parse back (a bad key, module or number).
std::string rewrite_panel_text(const PanelConfig& config,
                               const std::vector<PanelWindow>& edited);

// The directory holding the configuration file ("." for a bare name).
std::string directory_of(const std::string& path);

// A number as a panel file writes it: the shortest text that reads back
// as the same double ("150", "20.5").
std::string panel_number(double value);

}  // namespace gh
