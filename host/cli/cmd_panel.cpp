// gaugehost panel: draws a whole panel window for one flight state.
#include <cstdio>

#include "host/cli/command.h"
#include "host/cli/file_kind.h"
#include "host/cli/gauge_session.h"
#include "host/cli/numbers.h"
#include "host/panel/scenario.h"
#include "host/cli/output_file.h"
#include "host/cli/panel_session.h"
#include "host/render/png_writer.h"
#include "host/runtime/key_events.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost panel PANEL.cfg [OPTIONS] -o FILE.png\n"
    "       gaugehost panel -c PANEL.cfg [OPTIONS] -o FILE.png\n"
    "\n"
    "Runs every gauge of a panel window and draws the window. Without --var the\n"
    "gauges show the built-in cruise state (FL350, Mach 0.78, 280 knots);\n"
    "--var values are set over it.\n"
    "\n"
    "options:\n") + panel_option_help + session_option_help +
    "                   (default here: 120)\n"
    "  --click X,Y      click at picture pixel X,Y (repeatable); each click\n"
    "                   comes after one frame and is reported on stderr with\n"
    "                   what it sent; --frames then run after the clicks\n"
    "  --mouse-overlay  outline every gauge's mouse areas\n"
    "  -o, --output F   the PNG file to write (required; - for standard output)\n"
    "\n"
    "Warnings name gauges that reach outside the window or overlap. Exit status\n"
    "3: the picture was written but a gauge stopped (drawn with STOPPED).\n";

int run(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = panel_option_specs();
  for (const OptionSpec& s : session_option_specs()) specs.push_back(s);
  specs.push_back({.name = "--click", .repeatable = true});
  specs.push_back({.name = "--mouse-overlay", .takes_value = false});
  specs.push_back({.name = "--output", .alias = "-o"});
  // At most one positional: the panel, unless -c names it.
  ParsedArguments parsed = parse_arguments(args, specs, 0, 1);
  const std::string config_path = take_panel_argument(parsed, "panel");
  if (!parsed.has("--output")) throw UsageError("no output file given (-o FILE.png)");
  // The name is checked for PNG before any gauge runs.
  expect_png_output(parsed.value_or("--output", ""));
  SessionSettings settings = session_settings(parsed);
  // This command defaults to 120 frames, overriding the session default, unless --frames is given.
  if (!parsed.has("--frames")) settings.frames = 120;
  const int width = panel_width(parsed, 1600);

  // The output first: one that cannot be written is refused before the work.
  OutputFile file(parsed.value_or("--output", ""));
  auto state = builtin_cruise_state();
  // Each --var replaces the cruise value of that variable number and keeps the others.
  for (auto [number, value] : settings.vars) state[number] = value;
  auto session = open_panel(config_path, parsed, state);
  // Failures are switched on before the first frame, so the gauges never run without them.
  for (uint32_t key : settings.failures) session->environment.set_failure(key, true);
  Panel& panel = *session->panel;
  // One frame runs before any click, so the first click lands on gauges that have already run.
  panel.frame();
  for (const std::string& c : parsed.values("--click")) {
    // Split at the first comma: "120,45" gives x 120 and y 45; a value with no comma is refused.
    auto comma = c.find(',');
    if (comma == std::string::npos) throw UsageError("--click '" + c + "' is not X,Y");
    double x = parse_real(c.substr(0, comma), "click x");
    double y = parse_real(c.substr(comma + 1), "click y");
    // The key-event log is cleared before each click, so the events reported are only the ones
    // this click sent.
    session->environment.clear_key_events();
    // The picture width is passed so X,Y in picture pixels can be mapped onto the panel; the hit
    // reports the point in the gauge's own coordinates.
    PanelClick hit = panel.click(x, y, width);
    std::string what;
    if (!hit.gauge) {
      what = "no gauge there";
    } else {
      what = hit.gauge->placement.key + " (" + hit.gauge->placement.module + ") at (" +
             std::to_string(hit.gauge_x) + ", " + std::to_string(hit.gauge_y) + ")";
      if (hit.result.function_called) what += ", mouse function";
      const auto& log = session->environment.key_events();
      if (log.empty()) what += ", sends nothing";
      for (const KeyEvent& e : log)
        what += ", sends " + describe_key_event(e.event_id) + " value " + std::to_string(e.value);
    }
    std::fprintf(stderr, "gaugehost: click %g,%g: %s\n", x, y, what.c_str());
  }
  // The --frames frames run after all the clicks, so the picture shows what the clicks led to.
  for (int i = 0; i < settings.frames; ++i) panel.frame();
  std::vector<GaugeInstance*> gauges;
  for (const PanelGauge& g : panel.gauges()) gauges.push_back(g.instance.get());
  // Every gauge is passed, so a --var or failure that no gauge of the panel uses can be named.
  warn_about_unused_settings(settings, gauges);
  const render::Surface picture = panel.draw(width, parsed.has("--mouse-overlay"));
  // The PNG goes to the OutputFile's path and becomes final at commit(); a stopped gauge then only
  // changes the exit status to 3.
  render::write_png(picture.get(), file.path());
  file.commit();
  return report_faults(panel) ? 3 : 0;
}

const CommandRegistration registration({
    .name = "panel",
    .summary = "draw a whole panel window to a PNG file",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
