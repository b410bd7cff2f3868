// What gaugehost bench measures: each gauge's loading, and runs of frames
// timed per gauge (update, plot) followed by the floor of the same pictures,
// the panel drawn at output widths, and the bare memory bandwidth of writing
// the same pixels once.
#pragma once
#include <cairo.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace gh::cli {

using BenchClock = std::chrono::steady_clock;
double micros_since(BenchClock::time_point start);

// Where a gauge is drawn on the bench surface, in pixels.
struct Slot {
  int x = 0, y = 0, width = 0, height = 0;
};

// Rows of gauges side by side, each at its own background size (as the
// last plot shows it); sets the surface size they need.
std::vector<Slot> lay_out(const Panel& panel, int& surface_width, int& surface_height);

// Per-frame means of one run.
struct RunTimes {
  std::vector<double> update, plot, floor;  // microseconds, per gauge
  std::vector<double> instructions;          // emulated, per gauge
  std::vector<double> calls;                 // calls into module code, per gauge
  double update_total = 0, plot_total = 0, floor_total = 0;
  // Every gauge's update with no drawing between frames.
  double update_alone = 0;
  // Update and drawing what changed, as a panel redrawn every frame does.
  double static_frame = 0;
  // Writing every slot's pixels once (memset), no drawing at all.
  double bandwidth = 0;
  // The whole panel drawn from scratch at an output width, per frame.
  std::map<int, double> scaled;
};

// Each gauge's kept picture in its slot, as a panel keeps one per gauge:
// the slots share no pixel, so each is kept in `target`'s own pixels, as a
// panel keeps a gauge no other gauge touches.
using SlotCanvases = std::vector<std::unique_ptr<render::GaugeCanvas>>;
SlotCanvases make_canvases(const Panel& panel, cairo_surface_t* target);

// `frames` frames of every running gauge, each repainted in full into its
// kept picture and composed into its slot, as a panel does when every
// gauge changed; then as many frames of the floor of the last plot, of the
// bandwidth floor (both on a surface of their own, so the kept pictures
// stay what they are), of frames that repaint only what changed, and a few
// full redraws of the panel at each of `widths`.
RunTimes timed_run(Panel& panel, const std::vector<Slot>& slots, SlotCanvases& canvases,
                   cairo_t* cr, int frames, const std::vector<int>& widths);

struct LoadTimes {
  double load = 0, install = 0;  // milliseconds
};

// Each gauge of the panel loaded, installed and initialised again, timed;
// the instances are kept in `loaded` (so the caller can weigh them).
std::vector<LoadTimes> time_loading(const Panel& panel, const std::string& gauge_dir,
                                    HostEnvironment& env,
                                    std::vector<std::unique_ptr<GaugeInstance>>& loaded);

}  // namespace gh::cli
