// gaugehost bench: how fast a whole panel runs and draws on one core, and
// how that compares with the cost of only compositing the same pictures.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "host/cli/bench_process.h"
#include "host/cli/bench_runs.h"
#include "host/cli/command.h"
#include "host/cli/file_kind.h"
#include "host/cli/json_text.h"
#include "host/cli/progress_bar.h"
#include "host/cli/numbers.h"
#include "host/panel/scenario.h"
#include "host/cli/panel_session.h"

namespace gh::cli {
namespace {

// Handed to the command registration below as this command's usage text.
const std::string usage =
    "usage: gaugehost bench [PANEL.cfg | -c PANEL.cfg] [OPTIONS]\n"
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
    "  --window N       only window N (the Nth [WindowNN] section, counting from 0);\n"
    "                   default: every window, side by side\n"
    "  --frames N       frames per run (default 300)\n"
    "  --runs R         timed runs (default 7)\n"
    "  --warmup W       untimed frames before the first run (default 30)\n"
    "  --repeat N       bench the window's gauges placed N times side by side (default 1)\n"
    "  --json           print the named figures as one JSON object\n";

// Takes the vector by value so sorting leaves the caller's order alone; an odd count gives the
// middle element, an even count the mean of the two middle ones: {4, 1, 3, 2} sorts to {1, 2, 3,
// 4} and gives 2.5. It needs at least one value, which holds here because --runs is at least 1 and
// each run adds one value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Needs a non-empty vector, as median does.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The panel file beside the modules of the build this program belongs to.
std::string default_config() {
  std::error_code error;
  // The error code is set rather than an exception thrown, so a failed read is reported below as a
  // usage error, together with a missing file.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // Two directories up from the executable, then dist/panel.cfg: an executable a/b/gaugehost gives
  // a/dist/panel.cfg.
  const auto candidate = exe.parent_path().parent_path() / "dist" / "panel.cfg";
  if (error || !std::filesystem::is_regular_file(candidate))
    throw UsageError("no panel configuration given and none at " + candidate.string());
  return candidate.string();
}

void print_figure(const char* what, const std::vector<double>& runs, const char* unit) {
  // The name is left-aligned in 40 columns, and the median is followed by the minimum of the runs.
  std::printf("  %-40s %9.1f %s  (min %.1f)\n", what, median(runs), unit, minimum(runs));
}

// The window to bench: the configuration's, or its gauges placed `repeat`
// times side by side (each copy its own placements of the same modules).
PanelWindow repeated(const PanelWindow& window, int repeat) {
  // Iterating the original window rather than out keeps copies from being copied again; copy k
  // appends "r" and k to the key so every placement stays distinct, and shifts right by k window
  // widths: with repeat 3 and width 400, a gauge keyed N1 at x 10 also appears as N1r1 at 410 and
  // N1r2 at 810.
  PanelWindow out = window;
  for (int k = 1; k < repeat; ++k)
    for (GaugePlacement p : window.gauges) {
      p.key += "r" + std::to_string(k);
      p.x += k * window.width;
      out.gauges.push_back(p);
    }
  // A repeat of 1 leaves the window exactly as it was.
  out.width = window.width * repeat;
  return out;
}

// Output pixels the gauges cover when the panel is drawn `width` wide.
double gauge_pixels_at(const Panel& panel, int width) {
  // The scale maps window coordinates to output pixels; each gauge's scaled width and height are
  // rounded before they are multiplied, and the areas are summed.
  const double scale = width / panel.window().width;
  double sum = 0;
  for (const PanelGauge& g : panel.gauges())
    sum += std::round(g.width * scale) * std::round(g.height * scale);
  return sum;
}

// Parses the options, places the panel, warms it, times `runs` runs, measures memory and then
// loading, and prints either one JSON object or a text report; returns 3 when report_faults(panel)
// is true, else 0.
int run(const std::vector<std::string>& args) {
  // The panel options but --width: the bench draws every gauge at its own size.
  std::vector<OptionSpec> specs;
  for (const OptionSpec& s : panel_option_specs())
    if (s.name != "--width") specs.push_back(s);
  specs.push_back({.name = "--frames"});
  specs.push_back({.name = "--runs"});
  specs.push_back({.name = "--warmup"});
  specs.push_back({.name = "--repeat"});
  specs.push_back({.name = "--json", .takes_value = false});
  specs.push_back(panel_config_spec());
  // Allows zero or one positional argument, the panel file.
  ParsedArguments parsed = parse_arguments(args, specs, 0, 1);
  // Each count is bounded by parse_integer: frames 1 to 1000000, runs 1 to 1000, warmup 0 to
  // 1000000, repeat 1 to 20. Frames and runs of at least 1 keep the divisions by frames and the
  // medians over runs defined.
  const int frames = int(parse_integer(parsed.value_or("--frames", "300"), "--frames", 1, 1000000));
  const int runs = int(parse_integer(parsed.value_or("--runs", "7"), "--runs", 1, 1000));
  const int warmup = int(parse_integer(parsed.value_or("--warmup", "30"), "--warmup", 0, 1000000));
  const int repeat = int(parse_integer(parsed.value_or("--repeat", "1"), "--repeat", 1, 20));
  const bool json = parsed.has("--json");
  // The default configuration is used only when there is neither a positional argument nor
  // --config.
  const std::string config_path = parsed.positionals.empty() && !parsed.has("--config")
                                      ? default_config()
                                      : take_panel_argument(parsed, "bench");
  expect_panel_file(config_path);
  const std::string gauge_dir = gauge_folder(parsed, config_path);

  // Pinning comes before anything is loaded, so placing, loading and every run are timed on the
  // same core; the reported core is -1 when pinning fails.
  const int core = pin_to_current_core();
  const auto state = builtin_cruise_state();
  const PanelConfig file = load_panel_config(config_path);
  const size_t window = chosen_window(parsed, file);
  // The benched windows, each with its gauges placed `times` over.
  auto with_repeat = [&](int times) {
    PanelConfig out = file;
    for (size_t i = 0; i < out.windows.size(); ++i)
      if (window == Panel::all_windows || window == i)
        out.windows[i] = repeated(file.windows[i], times);
    return out;
  };
  const PanelConfig config = with_repeat(repeat);

  // The panel-load time covers setting the state variables and placing every gauge.
  const auto start = BenchClock::now();
  PanelSession session;
  // The cruise state is set before the gauges are placed, so placing and initialising already see
  // it.
  for (auto [number, value] : state) session.environment.set_var(number, value);
  session.panel = place_gauges(config, window, parsed, config_path, session.environment);
  const double panel_load_ms = micros_since(start) / 1000;
  Panel& panel = *session.panel;
  // An empty window is an error rather than a report of zeros, since figures further down divide
  // by the gauge count.
  if (panel.gauges().empty()) throw std::runtime_error(config_path + ": the window has no gauges");
  // Taken before any frame runs, for the "after loading" memory figure.
  const ResidentMemory after_load = resident_memory();

  // Warm-up, the timed runs, then the memory and loading figures: a
  // progress line on a terminal while they take their seconds.
  ProgressBar progress(runs + 2, "step");
  // At least one frame runs even with --warmup 0, so lay_out reads scenes that have run a frame.
  for (int f = 0; f < std::max(warmup, 1); ++f) panel.frame();
  int width = 0, height = 0;
  // lay_out sets width and height to the size its slots need; the surface is made at that size and
  // every canvas keeps its picture in it.
  const std::vector<Slot> slots = lay_out(panel, width, height);
  render::Surface surface = render::make_surface(width, height);
  render::Context cr = render::make_context(surface.get());
  // scaled_per_px below asks for 800 and 1600 by value, so these widths and those calls must
  // change together.
  const std::vector<int> widths = {800, 1600};
  SlotCanvases canvases = make_canvases(panel, surface.get());
  // Warm the drawing side too (fonts, glyph caches, pictures at each width).
  for (int f = 0; f < std::max(warmup / 10, 1); ++f)
    timed_run(panel, slots, canvases, cr.get(), 1, widths);

  progress.show(1);
  std::vector<RunTimes> results;
  for (int r = 0; r < runs; ++r) {
    // The panel, slots and canvases carry over between runs, so each run starts from the state the
    // one before it left.
    results.push_back(timed_run(panel, slots, canvases, cr.get(), frames, widths));
    progress.show(2 + r);
  }
  const ResidentMemory after_frames = resident_memory();

  // A further placement of a module already placed: the window's gauges
  // as a panel of their own, then placed twice over in one panel (drawn
  // twice as wide, so every gauge keeps its size); the second panel's
  // growth beyond the first's is what the further placements cost.
  double per_placement_mib = 0;
  {
    const double start_mib = resident_memory().rss_mib;
    // Both panels stay alive until the block ends, so twice's growth is measured on top of once's;
    // each runs a frame and draws, so drawing as well as loading is counted.
    Panel once(config, window, gauge_dir, session.environment);
    once.frame();
    once.draw(widths.front());
    const double once_mib = resident_memory().rss_mib;
    Panel twice(with_repeat(2 * repeat), window, gauge_dir, session.environment);
    twice.frame();
    twice.draw(2 * widths.front());
    const double twice_mib = resident_memory().rss_mib;
    // The growth from once to twice minus the growth from start to once, per gauge of once: with
    // start 100, once 120 and twice 150 MiB, that is (30 - 20) / gauges, so 10 MiB over 5 gauges
    // gives 2 MiB.
    per_placement_mib =
        ((twice_mib - once_mib) - (once_mib - start_mib)) / double(once.gauges().size());
  }

  // After the memory figures, which it would change.
  std::vector<LoadTimes> loading;
  {
    // A separate environment holding the same state variables, so the reloads leave the session's
    // environment untouched.
    HostEnvironment env;
    for (auto [number, value] : state) env.set_var(number, value);
    std::vector<std::unique_ptr<GaugeInstance>> loaded;
    // The reloaded instances live in `loaded` until this block ends and are destroyed there, after
    // the memory figures have been taken.
    loading = time_loading(panel, gauge_dir, env, loaded);
  }
  progress.show(runs + 2);
  progress.done();

  // Gathers one figure from every run, in run order, for median and minimum.
  auto column = [&](auto pick) {
    std::vector<double> v;
    for (const RunTimes& t : results) v.push_back(pick(t));
    return v;
  };
  double gauge_pixels = 0;
  // Gauge pixels at scale 1: the sum of the slots' areas, which the plot draws in full every
  // frame.
  for (const Slot& s : slots) gauge_pixels += double(s.width) * s.height;
  double calls_per_frame = 0;
  // Each gauge's median call count over runs, summed into one figure rather than one per run; it
  // divides update_alone for the cost per call.
  for (size_t i = 0; i < panel.gauges().size(); ++i)
    calls_per_frame += median(column([i](const RunTimes& t) { return t.calls[i]; }));
  const auto update = column([](const RunTimes& t) { return t.update_total; });
  const auto plot = column([](const RunTimes& t) { return t.plot_total; });
  const auto full = column([](const RunTimes& t) { return t.update_total + t.plot_total; });
  const auto floor = column([](const RunTimes& t) { return t.floor_total; });
  const auto static_frame = column([](const RunTimes& t) { return t.static_frame; });
  const auto bandwidth = column([](const RunTimes& t) { return t.bandwidth; });
  // Frames per second and the ratios are computed per run and the median taken afterwards, which
  // can differ from a ratio of medians.
  const auto fps = column([](const RunTimes& t) { return 1e6 / (t.update_total + t.plot_total); });
  const auto ratio = column([](const RunTimes& t) {
    return (t.update_total + t.plot_total) / t.floor_total;
  });
  const auto update_alone = column([](const RunTimes& t) { return t.update_alone; });
  const auto static_ratio = column([](const RunTimes& t) { return t.static_frame / t.update_alone; });
  const auto plot_ratio = column([](const RunTimes& t) { return t.plot_total / t.bandwidth; });
  const auto per_call = column([&](const RunTimes& t) { return t.update_alone / calls_per_frame; });
  const auto per_gauge = column([&](const RunTimes& t) {
    return (t.update_total + t.plot_total) / double(panel.gauges().size());
  });
  const auto scale1_per_px = column([&](const RunTimes& t) { return t.plot_total / gauge_pixels; });
  // t.scaled.at(w) holds only the widths passed to timed_run, so w must be one of `widths`; pixels
  // are the gauges' rounded areas at that width.
  auto scaled_per_px = [&](int w) {
    const double pixels = gauge_pixels_at(panel, w);
    return column([&](const RunTimes& t) { return t.scaled.at(w) / pixels; });
  };
  const auto scaled_800 = scaled_per_px(800), scaled_1600 = scaled_per_px(1600);

  // JSON gives only medians and single figures, with no per-gauge table or loading rows, and
  // returns before the text report.
  if (json) {
    Json out = Json::object();
    out["panel"] = config_path;
    out["repeat"] = repeat;
    out["gauges"] = int(panel.gauges().size());
    out["runs"] = runs;
    out["frames"] = frames;
    out["cpu"] = cpu_model();
    out["core"] = core;
    out["update_us"] = median(update);
    out["plot_us"] = median(plot);
    out["frame_us"] = median(full);
    out["floor_us"] = median(floor);
    out["update_alone_us"] = median(update_alone);
    out["static_frame_us"] = median(static_frame);
    out["static_frame_per_update"] = median(static_ratio);
    out["bandwidth_floor_us"] = median(bandwidth);
    out["gauge_pixels"] = gauge_pixels;
    out["scale1_us_per_px"] = median(scale1_per_px);
    out["scaled_800_us_per_px"] = median(scaled_800);
    out["scaled_1600_us_per_px"] = median(scaled_1600);
    out["module_calls_per_frame"] = calls_per_frame;
    out["update_us_per_call"] = median(per_call);
    out["frame_us_per_gauge"] = median(per_gauge);
    out["rss_mib"] = after_frames.rss_mib;
    out["rss_after_load_mib"] = after_load.rss_mib;
    out["peak_mib"] = after_frames.peak_mib;
    out["per_placement_mib"] = per_placement_mib;
    out["panel_load_ms"] = panel_load_ms;
    std::printf("%s\n", json_text(out).c_str());
    // Returns 3 when report_faults(panel) is true, else 0, in JSON mode too.
    return report_faults(panel) ? 3 : 0;
  }

  // sysconf counts the online cores; the core is printed as -1 when pinning failed.
  std::printf("machine: %ld cores, %s; bench pinned to core %d\n", sysconf(_SC_NPROCESSORS_ONLN),
              cpu_model().c_str(), core);
  // The temporary string built for the repeat text lives until the end of the full printf
  // expression, so its c_str stays valid for the call.
  std::printf("panel: %s%s, %zu gauges at their own pixel size on a %d x %d surface (%.0f gauge pixels)\n",
              config_path.c_str(), repeat > 1 ? (" repeated " + std::to_string(repeat) + " times").c_str() : "",
              panel.gauges().size(), width, height, gauge_pixels);
  std::printf("\nloading, per gauge (each loaded again on its own), ms:\n");
  std::printf("  %-8s %-38s %9s %9s %9s\n", "gauge", "module", "pixels", "load", "install");
  double load_sum = 0, install_sum = 0;
  // loading is in the panel's gauge order because time_loading walks panel.gauges(), so index i
  // names the same gauge and slot in both.
  for (size_t i = 0; i < loading.size(); ++i) {
    const PanelGauge& g = panel.gauges()[i];
    const std::string pixels = std::to_string(slots[i].width) + "x" + std::to_string(slots[i].height);
    std::printf("  %-8s %-38s %9s %9.2f %9.2f\n", g.placement.key.c_str(),
                g.placement.module.c_str(), pixels.c_str(), loading[i].load, loading[i].install);
    load_sum += loading[i].load;
    install_sum += loading[i].install;
  }
  std::printf("  %-8s %-38s %9s %9.2f %9.2f\n", "sum", "", "", load_sum, install_sum);
  // A single placement of the whole panel, timed separately from the per-gauge reloads summed
  // above.
  std::printf("  whole panel (load, install, initialise every gauge): %.2f ms\n", panel_load_ms);

  std::printf("\nper frame, all gauges: median of %d runs of %d frames (after %d warm-up frames)\n",
              runs, frames, warmup);
  print_figure("update (module code, emulator, engine)", update, "us");
  print_figure("plot (drawing every gauge in full)", plot, "us");
  print_figure("full frame (update + plot)", full, "us");
  print_figure("update alone (no drawing between)", update_alone, "us");
  print_figure("static frame (update + what changed)", static_frame, "us");
  print_figure("floor (compositing the same pictures)", floor, "us");
  print_figure("bandwidth floor (each pixel written once)", bandwidth, "us");
  // For frames per second a higher value is better, so the best run is the maximum, not the
  // minimum.
  std::printf("  %-40s %9.0f     (max %.0f)\n", "frames per second", median(fps),
              *std::max_element(fps.begin(), fps.end()));
  std::printf("  %-40s %9.2f     (min %.2f)\n", "full frame / floor", median(ratio), minimum(ratio));
  std::printf("  %-40s %9.2f     (min %.2f)\n", "static frame / update alone", median(static_ratio),
              minimum(static_ratio));
  std::printf("  %-40s %9.2f     (min %.2f)\n", "plot / bandwidth floor", median(plot_ratio),
              minimum(plot_ratio));
  std::printf("  %-40s %9.1f\n", "module calls per frame", calls_per_frame);
  print_figure("update per module call", per_call, "us");
  print_figure("full frame per gauge", per_gauge, "us");
  std::printf("\ndrawing cost per gauge pixel, ns (whole panel drawn from scratch):\n");
  // Figures are microseconds per pixel, printed as nanoseconds after multiplying by 1000; the last
  // column divides by the scale-1 median, so the scale-1 line always shows 1.00.
  auto per_px_line = [&](const char* what, const std::vector<double>& v, double ratio_to) {
    std::printf("  %-40s %9.2f ns  (min %.2f; %.2f x scale 1)\n", what, median(v) * 1000,
                minimum(v) * 1000, median(v) / ratio_to);
  };
  per_px_line("scale 1 (bench plot)", scale1_per_px, median(scale1_per_px));
  per_px_line("panel drawn 800 px wide", scaled_800, median(scale1_per_px));
  per_px_line("panel drawn 1600 px wide", scaled_1600, median(scale1_per_px));

  std::printf("\nper gauge, per frame (median of runs): microseconds, emulated instructions, calls\n");
  std::printf("  %-8s %-38s %9s %9s %9s %12s %6s\n", "gauge", "module", "update", "plot", "floor",
              "instructions", "calls");
  // Every column is a median over runs of one gauge's per-frame mean, gathered through column().
  for (size_t i = 0; i < panel.gauges().size(); ++i) {
    const PanelGauge& g = panel.gauges()[i];
    std::printf("  %-8s %-38s %9.1f %9.1f %9.1f %12.0f %6.0f\n", g.placement.key.c_str(),
                g.placement.module.c_str(), median(column([i](const RunTimes& t) { return t.update[i]; })),
                median(column([i](const RunTimes& t) { return t.plot[i]; })),
                median(column([i](const RunTimes& t) { return t.floor[i]; })),
                median(column([i](const RunTimes& t) { return t.instructions[i]; })),
                median(column([i](const RunTimes& t) { return t.calls[i]; })));
  }
  std::printf("\nmemory: VmRSS %.1f MiB after loading, %.1f MiB after the runs; VmHWM %.1f MiB\n",
              after_load.rss_mib, after_frames.rss_mib, after_frames.peak_mib);
  std::printf("  a further placement of a module already placed: %.2f MiB\n", per_placement_mib);
  // Returns the same exit status as the JSON path: 3 when report_faults(panel) is true.
  return report_faults(panel) ? 3 : 0;
}

// A namespace-scope object whose constructor receives the command's name, summary, usage and run
// function.
const CommandRegistration registration({
    .name = "bench",
    .summary = "time a whole panel's frames against the bare drawing cost",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
