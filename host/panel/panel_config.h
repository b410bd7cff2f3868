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
  // False for a gauge after a gap in its window's gaugeNN numbering: a host
  // reads gauge00, gauge01, ... up to the first missing number, so neither
  // the panel nor its preview loads it (a warning says so).
  bool loaded = true;
  // The key this gauge had in the text an edit started from (rewrite:
  // where its line is); empty: a gauge the edit adds.
  std::string was;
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
  // The most decimal places a gauge line or size_mm number is written
  // with: 0 when the file uses whole panel units only.
  int decimals = 0;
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
// config.windows) written over it. A gauge is its line: an edited gauge
// whose `was` names a gauge of the window keeps that gauge's whole line
// (spacing and trailing comment), with the key and the value replaced only
// where they differ. The window's gauge lines that are kept are filled, in
// their order in the file, with the kept gauges in the edit's order, so
// gauges swapped in the edit swap whole lines; the line of a gauge the
// edit no longer has is removed; a gauge without `was` is inserted after
// the window's last gauge line (with the line ending used there). A
// changed size_mm line gets its value replaced (or a line is added after
// the header). Every other byte stays as it was. Throws PanelConfigError
// for an edit that does not parse back (a bad key, module or number) or
// whose `was` names no gauge of its window, or one twice.
struct RewriteCounts {
  int changed = 0, added = 0, removed = 0;  // lines
};
std::string rewrite_panel_text(const PanelConfig& config,
                               const std::vector<PanelWindow>& edited,
                               RewriteCounts* counts = nullptr);

// A gauge's size in panel units: a width alone keeps the module's aspect
// (its background's height over its width), no width at all means the
// module's own default width.
struct GaugeSize {
  double width = 0, height = 0;
};
GaugeSize gauge_size(const GaugePlacement& placement, double default_width,
                     int background_width, int background_height);

// What a builder would trip over in a laid-out window: a gauge reaching
// outside its window, two gauges of one window overlapping (the later one
// is drawn on top and takes the clicks there). One "FILE:LINE: what" each.
// Edges that miss by less than half a unit of the file's last decimal
// place (half a panel unit when the file uses whole units) are rounding,
// not overlap. Only loaded gauges are laid out.
struct LaidOutGauge {
  size_t window = 0;
  GaugePlacement placement;
  GaugeSize size;
};
std::vector<std::string> layout_warnings(const PanelConfig& config,
                                         const std::vector<LaidOutGauge>& gauges);

// The directory holding the configuration file ("." for a bare name).
std::string directory_of(const std::string& path);

// A number as a panel file writes it: the shortest text that reads back
// as the same double ("150", "20.5").
std::string panel_number(double value);

}  // namespace gh
