// gaugehost serve: the panel (or one gauge) live in a browser. This file
// reads the options; the server is host/server.
#include <filesystem>

#include "host/cli/arguments.h"
#include "host/cli/command.h"
#include "host/cli/feed_options.h"
#include "host/cli/numbers.h"
#include "host/cli/panel_session.h"
#include "host/panel/panel.h"
#include "host/panel/scenario.h"
#include "host/pe/file_check.h"
#include "host/server/client_access.h"
#include "host/server/serve.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost serve PANEL.cfg|MODULE.gau [OPTIONS]   (-c PANEL.cfg also names it)\n"
    "\n"
    "Runs the panel (or one gauge) at a steady frame rate and serves it to a\n"
    "browser: open the printed URL. The page shows the gauges live, a control\n"
    "for every host variable they read, a switch per failure key, the flight\n"
    "with play, pause, speed and time; clicks go through the gauges' mouse\n"
    "areas and hovering shows them. Changed module files and an edited panel\n"
    "file are reloaded, keeping the variables. Edit (the panel studio) lays\n"
    "the panel file out: move, resize, add and remove gauges per window and\n"
    "save into the served file (only the changed lines change; the file as\n"
    "it was before the first save is kept as PANEL.cfg.bak). /display shows\n"
    "every window drawn by the browser to fill a screen, /display?window=N\n"
    "one window: a cockpit display for a second monitor or tablet. Ctrl-C\n"
    "stops it.\n"
    "\n"
    "It listens on 127.0.0.1 unless --bind names another address. Anyone who\n"
    "can reach the address then views the panel and clicks its gauges (a\n"
    "cockpit screen); setting variables, failures, the flight and the feed,\n"
    "and the studio's reads and saves of the panel file, stay with this\n"
    "machine's clients unless --control-from names others. The start-up\n"
    "lines say what other machines can do with the options given.\n"
    "\n"
    "options:\n"
    "  --port P         TCP port (default 8080; 0 picks a free one)\n"
    "  --bind ADDR      address to listen on (default 127.0.0.1)\n"
    "  --control-from ADDR[,ADDR...]\n"
    "                   the client addresses that may change the panel and its\n"
    "                   file, instead of this machine's (loopback) clients: list\n"
    "                   127.0.0.1 too to keep this machine's browser in control\n"
    "  --scenario F     the flight to play (default: the built-in flight)\n"
    "  --var N=V        a starting host variable (repeatable; on top of the\n"
    "                   built-in cruise state)\n"
    "  --gauges DIR     where a panel's .gau files are (default: its folder)\n"
    "  --window N       only window N (the Nth [WindowNN] section, counting from 0);\n"
    "                   default: every window, side by side\n"
    "  --width W        panel picture width in pixels\n"
    "  --fps F          host frames per second (default 18)\n"
    "  --read-only      the page views the panel but does not edit or save it\n"
    "  --bench          measure CPU use and bytes per second to one client in a\n"
    "                   static cruise and during the flight, then stop\n"
    "  --bench-seconds S  length of each measured phase (default 10)\n"
    "  --bench-displays N  cockpit displays in the bench's display phases\n"
    "                   (default 4; 0: none)\n"
    "  --json           the bench's figures as one JSON object\n") + feed_option_help;

int run(const std::vector<std::string>& args) {
  // panel_config_spec adds the -c form of naming the panel; the feed options are appended below.
  std::vector<OptionSpec> specs = {
      {.name = "--port"}, {.name = "--bind"}, {.name = "--scenario"},
      {.name = "--var", .repeatable = true}, {.name = "--gauges"}, {.name = "--window"},
      {.name = "--width"}, {.name = "--fps"}, {.name = "--bench", .takes_value = false},
      {.name = "--bench-seconds"}, {.name = "--bench-displays"}, {.name = "--json", .takes_value = false},
      panel_config_spec(),
      {.name = "--read-only", .takes_value = false}, {.name = "--control-from"}};
  specs.insert(specs.end(), feed_option_specs().begin(), feed_option_specs().end());
  ParsedArguments parsed = parse_arguments(args, specs, 0, 1);
  server::ServeOptions o;
  // The target is either the positional or the -c value, and may be a panel configuration or a
  // single module.
  const std::string target = take_panel_argument(parsed, "serve");
  // A first look for a clear message; the readers check the opened file.
  if (const std::string problem = regular_file_problem(target); !problem.empty())
    throw std::runtime_error(target + ": " + problem);
  o.source.path = target;
  // A .gau extension selects single-module mode; any other name is read as a panel configuration.
  o.source.single_module = std::filesystem::path(target).extension() == ".gau";
  // The gauge folder and the window choice only mean something for a panel, so they are refused
  // for a single module.
  if (o.source.single_module && (parsed.has("--gauges") || parsed.has("--window")))
    throw UsageError("--gauges and --window apply to a panel configuration");
  o.source.gauge_dir = gauge_folder(parsed, target);
  // A window number from 0 to 99 serves that window alone; without one every window is served
  // (Panel::all_windows).
  o.source.window = parsed.has("--window")
                        ? size_t(parse_integer(parsed.value_or("--window", ""), "--window", 0, 99))
                        : Panel::all_windows;
  o.source.read_only = parsed.has("--read-only");
  // The port may be 0, which per the usage text picks a free one.
  o.port = int(parse_integer(parsed.value_or("--port", "8080"), "--port", 0, 65535));
  o.bind = parsed.value_or("--bind", "127.0.0.1");
  // Only an empty address or one longer than 64 characters is refused here.
  if (o.bind.empty() || o.bind.size() > 64) throw UsageError("--bind needs an address");
  if (parsed.has("--control-from")) {
    // A badly formed list makes parse_control_from throw invalid_argument; rethrowing it as
    // UsageError reports it like any other bad argument.
    try {
      o.control_from = server::parse_control_from(parsed.value_or("--control-from", ""));
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  }
  if (parsed.has("--width"))
    o.width = int(parse_integer(parsed.value_or("--width", ""), "--width", 64, 4096));
  // Unlike fly, the frame rate here is a real number, from 1 to 120.
  o.fps = parse_real(parsed.value_or("--fps", "18"), "--fps");
  if (o.fps < 1 || o.fps > 120) throw UsageError("--fps must be from 1 to 120");
  // The flight's name shown is the file name alone; with no --scenario the built-in flight is used
  // and named as such.
  if (parsed.has("--scenario")) {
    o.flight = load_scenario(parsed.value_or("--scenario", ""));
    o.flight_name = std::filesystem::path(parsed.value_or("--scenario", "")).filename().string();
  } else {
    o.flight = parse_scenario(builtin_flight_text(), "built-in flight");
    o.flight_name = "built-in flight";
  }
  // The start is the built-in cruise state with each --var laid over it; a number given twice
  // keeps the later value.
  o.start_vars = builtin_cruise_state();
  for (const std::string& v : parsed.values("--var")) {
    const auto [number, value] = parse_var_assignment(v);
    o.start_vars[number] = value;
  }
  o.feed = feed_spec(parsed);
  // The feed map is only read when a feed is given.
  if (o.feed) o.feed_map = feed_map(parsed);
  o.bench = parsed.has("--bench");
  // --bench overrides --bind and --port with loopback and a free port, so the measurement stays on
  // this machine.
  if (o.bench) {
    o.bind = "127.0.0.1";
    o.port = 0;
    // Each measured phase lasts 1 to 600 seconds, and 0 to 32 displays may be used.
    o.bench_seconds = parse_real(parsed.value_or("--bench-seconds", "10"), "--bench-seconds");
    if (o.bench_seconds < 1 || o.bench_seconds > 600)
      throw UsageError("--bench-seconds must be from 1 to 600");
    o.bench_displays = int(parse_integer(parsed.value_or("--bench-displays", "4"), "--bench-displays", 0, 32));
    o.bench_json = parsed.has("--json");
  } else if (parsed.has("--bench-displays") || parsed.has("--json")) {
    throw UsageError("--bench-displays and --json go with --bench");
  }
  // The exit status is whatever the server returns.
  return server::serve(o);
}

const CommandRegistration registration({
    .name = "serve",
    .summary = "serve the panel live to a browser",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
