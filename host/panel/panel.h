// A panel window of several gauges, run and drawn together (or every
// window of the panel file, side by side), each window over its board and
// background picture.
//
// Each placement of the configuration gets its own module instance (a gauge
// may appear twice; a module's file is read once and its placements share
// its bytes); all share one HostEnvironment, so a key event from one
// gauge is seen by every other on its next update. Modules are looked up as
// <gauge dir>/<module>.gau, whatever the letter case of the file name; the
// gauge name must match the module's header.
// A gauge that faults stops; draw() shows it as it last was, dimmed, with a
// hatched frame, STOPPED and the reason; the panel goes on.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/panel_config.h"
#include "host/render/cairo_handles.h"
#include "host/render/gauge_canvas.h"
#include "host/render/picture_surfaces.h"
#include "host/runtime/gauge_instance.h"

namespace gh {

// The board the gauges sit on, where no background picture covers it.
inline constexpr render::Backdrop board_colour{0.16, 0.17, 0.18};

struct PanelGauge {
  GaugePlacement placement;
  std::unique_ptr<GaugeInstance> instance;
  // The gauge's pictures as surfaces, kept from one drawing to the next;
  // shared by every placement of the same module.
  std::shared_ptr<render::PictureSurfaces> pictures = nullptr;
  size_t window = 0;  // which window of the configuration
  // Where the gauge sits, in design units of the panel picture (a window
  // drawn beside others is moved right by its region's x).
  double x = 0, y = 0, width = 0, height = 0;
};

// A rectangle of whole output pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct PanelClick {
  const PanelGauge* gauge = nullptr;  // null: no gauge there
  ClickResult result;
  int gauge_x = 0, gauge_y = 0;       // the point in gauge background pixels
};

class Panel {
 public:
  // Loads, installs and initialises every gauge of one window (or, with
  // all_windows, of every window, drawn side by side left to right, top
  // edges level, window_gap of the tallest window's height apart); throws
  // PanelConfigError naming the configuration line of a bad gauge
  // (MissingModuleError when its module is not in `gauge_dir`).
  // `read_beforehand`: module files already read, by the path the panel
  // gives them (module_file); the others are read here.
  static constexpr size_t all_windows = size_t(-1);
  static constexpr double window_gap = 0.03;
  Panel(const PanelConfig& config, size_t window_index,
        const std::string& gauge_dir, HostEnvironment& env,
        std::map<std::string, PeImage> read_beforehand = {});

  // The window drawn; with all_windows, one window as large as all of them
  // side by side, holding every gauge.
  const PanelWindow& window() const { return window_; }
  std::vector<PanelGauge>& gauges() { return gauges_; }
  const std::vector<PanelGauge>& gauges() const { return gauges_; }

  // One host frame for every gauge still running (update, generate, draw).
  void frame();

  // ---- what changed (for callers that send or store only what changed)
  // The gauges whose plotted element states changed in the last frame()
  // (indices into gauges()), in placement order. A gauge whose states are
  // the same draws the same pixels, so its kept picture is still right.
  const std::vector<size_t>& changed() const { return changed_; }
  // How many times gauge `index`'s plotted states have changed since the
  // panel was made (its first plot counts): a caller that remembers the
  // revision it last sent knows what to send, however many frames passed.
  uint64_t revision(size_t index) const { return revisions_.at(index); }

  // ---- pictures: each gauge's last picture is kept per output width and
  // repainted only when its plotted states changed; the panel picture is
  // kept too and composed again only where a gauge was repainted. Pictures
  // of the latest few widths are kept (max_kept_widths).
  static constexpr size_t max_kept_widths = 3;

  // The panel drawn `width_px` pixels wide (aspect of the window kept): a
  // copy of the kept picture, with mouse areas outlined when asked. Throws
  // render::RenderError when a side would leave 1..max_picture_side.
  static constexpr int max_picture_side = 16384;
  render::Surface draw(int width_px, bool mouse_overlay = false) const;
  // The same into `target`, an ARGB32 surface of that size (a caller
  // drawing many pictures reuses its surfaces).
  void draw_into(cairo_surface_t* target, bool mouse_overlay = false) const;
  // The kept picture itself, brought up to date; valid until the next call
  // of draw(), picture() or gauge_picture() (with `repaint`, every gauge is
  // painted again, as the bench's full redraw does).
  cairo_surface_t* picture(int width_px, bool repaint = false) const;
  // Gauge `index` as drawn on a panel `width_px` wide: its own pixels
  // (transparent outside its rectangle; where the gauge is see-through,
  // the board, unless an earlier gauge shares its pixels) and where they go.
  render::Surface gauge_picture(size_t index, int width_px) const;
  PixelRect gauge_rect(size_t index, int width_px) const;

  // What lies under the gauges on a picture `width_px` wide: the board,
  // each window's background picture, the space between windows.
  render::Surface draw_board(int width_px) const;

  // A click at a pixel of a picture drawn `width_px` wide.
  PanelClick click(double px, double py, int width_px);

  // "gaugeNN: message" for every gauge that has stopped (the message names
  // the module file and the routine).
  std::vector<std::string> faults() const;

  // "FILE:LINE: module 'x' is the file X.gau" for each module found under
  // another letter case than the line gives.
  const std::vector<std::string>& notes() const { return notes_; }

  // The windows drawn, in design units of the panel picture: window
  // `window` of the configuration has its top-left corner at (x, 0).
  struct Region {
    size_t window = 0;
    double x = 0, width = 0, height = 0;
    std::optional<Image> background;  // the window's picture, if it has one
  };
  const std::vector<Region>& regions() const { return regions_; }

 private:
  int picture_height(int width_px) const;  // checked, see draw()
  // The kept pictures of one output width.
  struct Output {
    int width = 0;
    render::Surface picture;
    std::vector<std::unique_ptr<render::GaugeCanvas>> canvases;
    render::Surface board = nullptr;  // the board with the background; null: none
  };
  render::Surface board_picture(int width_px, int height_px) const;
  void paint_board(cairo_t* cr, const Output& out) const;
  bool plain_board() const;  // one window on one colour
  Output& output(int width_px) const;  // made or found, brought up to date
  render::CanvasBox box_of(const PanelGauge& g, double scale) const;

  PanelWindow window_;
  std::vector<Region> regions_;
  std::vector<size_t> placed_region_;  // region of each placement
  std::vector<std::string> notes_;
  std::vector<PanelGauge> gauges_;
  std::vector<std::vector<ElementState>> plotted_;  // as of the last frame()
  std::vector<uint64_t> revisions_;
  std::vector<size_t> changed_;
  mutable std::mutex outputs_mutex_;
  mutable std::vector<Output> outputs_;  // most recently used last
};

// The file a placement's module is read from: gauge_dir/module.gau, or a
// file of that name in another letter case when only such a one is there.
std::string module_file(const std::string& gauge_dir, const std::string& module);

// layout_warnings() for the gauges the panel loaded, as it placed them.
std::vector<std::string> layout_warnings(const PanelConfig& config, const Panel& panel);

}  // namespace gh
