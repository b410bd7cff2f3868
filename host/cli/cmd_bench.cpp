// gaugehost bench: how fast a whole panel runs and draws on one core, and
// how that compares with the cost of only compositing the same pictures.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "bench_process.h"
#include "bench_runs.h"
#include "command.h"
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
  const auto state = builtin_cruise_state();
  const auto start = BenchClock::now();
  auto session = open_panel(config, parsed, state);
  const double panel_load_ms = micros_since(start) / 1000;
  Panel& panel = *session->panel;
  if (panel.gauges().empty()) throw std::runtime_error(config + ": the window has no gauges");
  const ResidentMemory after_load = resident_memory();

  for (int f = 0; f < std::max(warmup, 1); ++f) panel.frame();
  int width = 0, height = 0;
  const std::vector<Slot> slots = lay_out(panel, width, height);
  render::Surface surface = render::make_surface(width, height);
  render::Context cr = render::make_context(surface.get());
  // Warm the drawing side too (fonts, glyph caches).
  for (int f = 0; f < std::max(warmup / 10, 1); ++f) timed_run(panel, slots, cr.get(), 1);

  std::vector<RunTimes> results;
  for (int r = 0; r < runs; ++r) results.push_back(timed_run(panel, slots, cr.get(), frames));
  const ResidentMemory after_frames = resident_memory();
  // After the memory figures, which it would change.
  const std::vector<LoadTimes> loading = time_loading(panel, gauge_dir, state);

  std::printf("machine: %ld cores, %s; bench pinned to core %d\n", sysconf(_SC_NPROCESSORS_ONLN),
              cpu_model().c_str(), core);
  std::printf("panel: %s, %zu gauges at their own pixel size on a %d x %d surface\n",
              config.c_str(), panel.gauges().size(), width, height);
  std::printf("\nloading, per gauge (each loaded again on its own), ms:\n");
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
              after_load.rss_mib, after_frames.rss_mib, after_frames.peak_mib);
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
