// gaugehost bench: how fast a whole panel runs and draws on one core, and
// how that compares with the cost of only compositing the same pictures.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_floor.h"
#include "command.h"
#include "gauge_picture.h"
#include "numbers.h"
#include "panel/scenario.h"
#include "panel_session.h"

namespace gh::cli {
namespace {

const std::string usage =
    "usage: gaugehost bench [PANEL.cfg] [OPTIONS]\n"
    "\n"
    "Loads every gauge of a panel window in the built-in cruise state and\n"
    "times, on one core: module loading and installing, the update cost per\n"
    "frame (module code in the emulator and the element engine), the plot\n"
    "cost per frame (drawing every gauge at its own pixel size), and the\n"
    "floor: the same pictures composited with the same Cairo operations from\n"
    "surfaces made beforehand, with no module code and no text layout.\n"
    "Figures are the median and minimum over several runs of N frames.\n"
    "Without PANEL.cfg the panel.cfg next to this build's modules is used.\n"
    "\n"
    "options:\n"
    "  --gauges DIR     where the .gau files are (default: the configuration's folder)\n"
    "  --window N       which [WindowNN] section to run, counting from 0 (default 0)\n"
    "  --frames N       frames per run (default 300)\n"
    "  --runs R         timed runs (default 7)\n"
    "  --warmup W       untimed frames before the first run (default 30)\n";

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The panel file beside the modules of the build this program belongs to.
std::string default_config() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto candidate = exe.parent_path().parent_path() / "dist" / "panel.cfg";
  if (error || !std::filesystem::is_regular_file(candidate))
    throw UsageError("no panel configuration given and none at " + candidate.string());
  return candidate.string();
}

// The host is single-threaded: keep it on the core it started on, so the
// figures are one core's.
int pin_to_current_core() {
  const int core = sched_getcpu();
  if (core < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? core : -1;
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

// VmRSS / VmHWM in MiB.
std::pair<double, double> memory_mib() {
  std::ifstream in("/proc/self/status");
  double rss = 0, hwm = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) hwm = std::stod(line.substr(6)) / 1024;
  }
  return {rss, hwm};
}

// Where each gauge is drawn on the bench surface: rows of gauges side by
// side, each at its own background size.
struct Slot {
  int x = 0, y = 0, width = 0, height = 0;
};

std::vector<Slot> lay_out(const Panel& panel, int& surface_width, int& surface_height) {
  constexpr int row_limit = 2048, gap = 2;
  std::vector<Slot> slots;
  int x = 0, y = 0, row_height = 0;
  surface_width = surface_height = 1;
  for (const PanelGauge& g : panel.gauges()) {
    const render::GaugeScene scene = render::scene_of(*g.instance);
    Slot s{.width = std::max(scene.width, 0), .height = std::max(scene.height, 0)};
    if (x > 0 && x + s.width > row_limit) {
      x = 0;
      y += row_height + gap;
      row_height = 0;
    }
    s.x = x;
    s.y = y;
    x += s.width + gap;
    row_height = std::max(row_height, s.height);
    surface_width = std::max(surface_width, s.x + s.width);
    surface_height = std::max(surface_height, s.y + s.height);
    slots.push_back(s);
  }
  return slots;
}

// Clears a gauge's slot to the board colour, clipped to it, and moves the
// origin to its corner; the caller restores.
void enter_slot(cairo_t* cr, const Slot& s) {
  cairo_save(cr);
  cairo_rectangle(cr, s.x, s.y, s.width, s.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.16, 0.17, 0.18);
  cairo_paint(cr);
  cairo_translate(cr, s.x, s.y);
}

// Per-frame means of one run, per gauge.
struct RunTimes {
  std::vector<double> update, plot, floor;  // microseconds per frame, per gauge
  std::vector<double> instructions;          // emulated per frame, per gauge
  double update_total = 0, plot_total = 0, floor_total = 0;
};

RunTimes timed_run(Panel& panel, const std::vector<Slot>& slots, cairo_t* cr, int frames) {
  const size_t n = panel.gauges().size();
  RunTimes t;
  t.update.assign(n, 0);
  t.plot.assign(n, 0);
  t.floor.assign(n, 0);
  t.instructions.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    t.instructions[i] = -double(panel.gauges()[i].instance->machine().instructions_executed());

  for (int f = 0; f < frames; ++f) {
    for (size_t i = 0; i < n; ++i) {
      GaugeInstance& gauge = *panel.gauges()[i].instance;
      const auto start = Clock::now();
      if (!gauge.faulted()) gauge.frame();
      t.update[i] += micros_since(start);
    }
    for (size_t i = 0; i < n; ++i) {
      const auto start = Clock::now();
      const render::GaugeScene scene = render::scene_of(*panel.gauges()[i].instance);
      enter_slot(cr, slots[i]);
      for (const ElementState& e : *scene.elements) render::paint_element(cr, e, scene.pictures);
      cairo_restore(cr);
      t.plot[i] += micros_since(start);
    }
  }

  // The floor of the pictures this run ended with.
  std::vector<std::unique_ptr<FloorScene>> floors;
  for (const PanelGauge& g : panel.gauges()) {
    const GaugeInstance& gauge = *g.instance;
    floors.push_back(std::make_unique<FloorScene>(
        gauge.elements(), [&gauge](uint32_t id) { return gauge.image(id); }));
  }
  for (int f = 0; f < frames; ++f)
    for (size_t i = 0; i < n; ++i) {
      const auto start = Clock::now();
      enter_slot(cr, slots[i]);
      floors[i]->paint(cr);
      cairo_restore(cr);
      t.floor[i] += micros_since(start);
    }

  for (size_t i = 0; i < n; ++i) {
    t.instructions[i] += double(panel.gauges()[i].instance->machine().instructions_executed());
    t.instructions[i] /= frames;
    t.update[i] /= frames;
    t.plot[i] /= frames;
    t.floor[i] /= frames;
    t.update_total += t.update[i];
    t.plot_total += t.plot[i];
    t.floor_total += t.floor[i];
  }
  return t;
}

struct LoadTimes {
  double load = 0, install = 0;  // milliseconds
};

// Each gauge loaded, installed and initialised on its own, timed.
std::vector<LoadTimes> time_loading(const Panel& panel, const std::string& gauge_dir,
                                    const std::map<uint32_t, double>& state) {
  std::vector<LoadTimes> out;
  for (const PanelGauge& g : panel.gauges()) {
    HostEnvironment env;
    for (auto [number, value] : state) env.set_var(number, value);
    const std::string file =
        (std::filesystem::path(gauge_dir) / (g.placement.module + ".gau")).string();
    LoadTimes t;
    auto start = Clock::now();
    auto instance = GaugeInstance::load(file, env);
    t.load = micros_since(start) / 1000;
    start = Clock::now();
    instance->install();
    instance->initialize();
    t.install = micros_since(start) / 1000;
    out.push_back(t);
  }
  return out;
}

void print_figure(const char* what, const std::vector<double>& runs, const char* unit) {
  std::printf("  %-40s %9.1f %s  (min %.1f)\n", what, median(runs), unit, minimum(runs));
}

int run(const std::vector<std::string>& args) {
  // The panel options but --width: the bench draws every gauge at its own size.
  std::vector<OptionSpec> specs;
  for (const OptionSpec& s : panel_option_specs())
    if (s.name != "--width") specs.push_back(s);
  specs.push_back({.name = "--frames"});
  specs.push_back({.name = "--runs"});
  specs.push_back({.name = "--warmup"});
  const ParsedArguments parsed = parse_arguments(args, specs, 0, 1);
  const int frames = int(parse_integer(parsed.value_or("--frames", "300"), "--frames", 1, 1000000));
  const int runs = int(parse_integer(parsed.value_or("--runs", "7"), "--runs", 1, 1000));
  const int warmup = int(parse_integer(parsed.value_or("--warmup", "30"), "--warmup", 0, 1000000));
  const std::string config =
      parsed.positionals.empty() ? default_config() : parsed.positionals[0];
  const std::string gauge_dir = parsed.value_or("--gauges", directory_of(config));

  const int core = pin_to_current_core();
  std::printf("machine: %ld cores, %s; bench pinned to core %d\n", sysconf(_SC_NPROCESSORS_ONLN),
              cpu_model().c_str(), core);

  const auto state = builtin_cruise_state();
  auto start = Clock::now();
  auto session = open_panel(config, parsed, state);
  const double panel_load_ms = micros_since(start) / 1000;
  Panel& panel = *session->panel;
  const auto after_load = memory_mib();
  const std::vector<LoadTimes> loading = time_loading(panel, gauge_dir, state);

  for (int f = 0; f < std::max(warmup, 1); ++f) panel.frame();
  int width = 0, height = 0;
  const std::vector<Slot> slots = lay_out(panel, width, height);
  render::Surface surface = render::make_surface(width, height);
  render::Context cr = render::make_context(surface.get());
  // Warm the drawing side too (fonts, glyph caches).
  for (int f = 0; f < std::max(warmup / 10, 1); ++f) timed_run(panel, slots, cr.get(), 1);

  std::vector<RunTimes> results;
  for (int r = 0; r < runs; ++r) results.push_back(timed_run(panel, slots, cr.get(), frames));
  const auto after_frames = memory_mib();

  std::printf("panel: %s, %zu gauges at their own pixel size on a %d x %d surface\n",
              config.c_str(), panel.gauges().size(), width, height);
  std::printf("\nloading, per gauge (each loaded on its own), ms:\n");
  std::printf("  %-8s %-38s %9s %9s %9s\n", "gauge", "module", "pixels", "load", "install");
  double load_sum = 0, install_sum = 0;
  for (size_t i = 0; i < loading.size(); ++i) {
    const PanelGauge& g = panel.gauges()[i];
    const std::string pixels = std::to_string(slots[i].width) + "x" + std::to_string(slots[i].height);
    std::printf("  %-8s %-38s %9s %9.2f %9.2f\n", g.placement.key.c_str(),
                g.placement.module.c_str(), pixels.c_str(), loading[i].load, loading[i].install);
    load_sum += loading[i].load;
    install_sum += loading[i].install;
  }
  std::printf("  %-8s %-38s %9s %9.2f %9.2f\n", "sum", "", "", load_sum, install_sum);
  std::printf("  whole panel (load, install, initialise every gauge): %.2f ms\n", panel_load_ms);

  auto column = [&](auto pick) {
    std::vector<double> v;
    for (const RunTimes& t : results) v.push_back(pick(t));
    return v;
  };
  const auto update = column([](const RunTimes& t) { return t.update_total; });
  const auto plot = column([](const RunTimes& t) { return t.plot_total; });
  const auto full = column([](const RunTimes& t) { return t.update_total + t.plot_total; });
  const auto floor = column([](const RunTimes& t) { return t.floor_total; });
  const auto fps = column([](const RunTimes& t) { return 1e6 / (t.update_total + t.plot_total); });
  const auto ratio = column([](const RunTimes& t) {
    return (t.update_total + t.plot_total) / t.floor_total;
  });

  std::printf("\nper frame, all gauges: median of %d runs of %d frames (after %d warm-up frames)\n",
              runs, frames, warmup);
  print_figure("update (module code, emulator, engine)", update, "us");
  print_figure("plot (drawing)", plot, "us");
  print_figure("full frame (update + plot)", full, "us");
  print_figure("floor (compositing the same pictures)", floor, "us");
  std::printf("  %-40s %9.0f     (max %.0f)\n", "frames per second", median(fps),
              *std::max_element(fps.begin(), fps.end()));
  std::printf("  %-40s %9.2f     (min %.2f)\n", "full frame / floor", median(ratio), minimum(ratio));

  std::printf("\nper gauge, per frame (median of runs): microseconds, emulated instructions\n");
  std::printf("  %-8s %-38s %9s %9s %9s %12s\n", "gauge", "module", "update", "plot", "floor",
              "instructions");
  for (size_t i = 0; i < panel.gauges().size(); ++i) {
    const PanelGauge& g = panel.gauges()[i];
    std::printf("  %-8s %-38s %9.1f %9.1f %9.1f %12.0f\n", g.placement.key.c_str(),
                g.placement.module.c_str(), median(column([i](const RunTimes& t) { return t.update[i]; })),
                median(column([i](const RunTimes& t) { return t.plot[i]; })),
                median(column([i](const RunTimes& t) { return t.floor[i]; })),
                median(column([i](const RunTimes& t) { return t.instructions[i]; })));
  }
  std::printf("\nmemory: VmRSS %.1f MiB after loading, %.1f MiB after the runs; VmHWM %.1f MiB\n",
              after_load.first, after_frames.first, after_frames.second);
  return report_faults(panel) ? 3 : 0;
}

const CommandRegistration registration({
    .name = "bench",
    .summary = "time a whole panel's frames against the bare drawing cost",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
