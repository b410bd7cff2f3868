// What gaugehost bench measures: each gauge's loading, and runs of frames
// timed per gauge (update, plot) followed by the floor of the same pictures.
#pragma once
#include <cairo.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "panel/panel.h"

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
  double update_total = 0, plot_total = 0, floor_total = 0;
};

// `frames` frames of every running gauge, each drawn into its slot with the
// surfaces the panel keeps; then as many frames of the floor of the last
// plot.
RunTimes timed_run(Panel& panel, const std::vector<Slot>& slots, cairo_t* cr, int frames);

struct LoadTimes {
  double load = 0, install = 0;  // milliseconds
};

// Each gauge of the panel loaded, installed and initialised again, timed.
std::vector<LoadTimes> time_loading(const Panel& panel, const std::string& gauge_dir,
                                    const std::map<uint32_t, double>& state);

}  // namespace gh::cli
