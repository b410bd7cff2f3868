// gaugehost click: what a click at a background pixel does.
#include <cstdio>
#include <map>

#include "host/cli/command.h"
#include "host/runtime/key_events.h"
#include "host/cli/gauge_session.h"
#include "host/cli/json_text.h"
#include "host/runtime/host_variables.h"
#include "host/cli/numbers.h"

namespace gh::cli {
namespace {

// Built as a std::string so the shared session_option_help can be joined between the fixed parts.
const std::string usage = std::string(
    "usage: gaugehost click MODULE.gau X Y [OPTIONS]\n"
    "\n"
    "Loads the module, runs its frames, then clicks at background pixel\n"
    "(X, Y) and prints the area hit, its help id and cursor, the key event\n"
    "or module function it triggered, every key event the host received and\n"
    "the host variables that changed (with their catalogue names).\n"
    "\n"
    "options:\n") + session_option_help +
    "  --json           print the same as one JSON object\n";

// Wide enough for any gauge, narrow enough to be a typo check.
constexpr int64_t coordinate_limit = 100000;

void print_area(const MouseArea& a) {
  std::printf("area: %s at (%d, %d) size %d x %d\n", a.is_parent ? "parent" : "click area",
              a.x, a.y, a.width, a.height);
}

int run(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = session_option_specs();
  specs.push_back({.name = "--json", .takes_value = false});
  // Exactly three positional arguments: the module file, X and Y.
  const ParsedArguments parsed = parse_arguments(args, specs, 3, 3);
  const SessionSettings settings = session_settings(parsed);
  // Coordinates outside ±100000 are rejected before the module is loaded.
  const int x = int(parse_integer(parsed.positionals[1], "X", -coordinate_limit, coordinate_limit));
  const int y = int(parse_integer(parsed.positionals[2], "Y", -coordinate_limit, coordinate_limit));
  auto session = run_gauge(parsed.positionals[0], settings);
  HostEnvironment& env = session->environment;
  // A copy of every variable taken before the click; a variable absent from it counts as 0, so a
  // newly set variable is reported only when its value is nonzero.
  const std::map<uint32_t, double> before = env.vars();
  // Clearing here leaves only the key events sent from the click onward, not those from the frames
  // run before it.
  env.clear_key_events();

  const ClickResult result = session->gauge->click(x, y);
  // A fault during the click ends the command here, before any output is printed.
  throw_if_faulted(*session->gauge, parsed.positionals[0]);
  if (parsed.has("--json")) {
    Json out = {{"x", x}, {"y", y}, {"inside_gauge", result.inside_gauge}};
    if (result.inside_gauge) {
      const MouseArea& a = result.area;
      out["area"] = {{"parent", a.is_parent}, {"x", a.x}, {"y", a.y},
                     {"width", a.width}, {"height", a.height}};
      out["hit"] = result.hit;
      out["help_id"] = result.help_id;
      out["cursor"] = result.cursor;
      // A zero event or a function that was not called becomes JSON null rather than 0.
      out["event_sent"] = result.event_sent ? Json(result.event_sent) : Json(nullptr);
      out["function_result"] = result.function_called ? Json(result.function_result) : Json(nullptr);
    }
    Json events = Json::array();
    for (const KeyEvent& e : env.key_events())
      events.push_back({{"event", e.event_id}, {"value", e.value}});
    out["key_events"] = std::move(events);
    Json changed = Json::array();
    // The same before-and-after comparison as the text output below, with 0 for variables that
    // were absent before.
    for (const auto& [number, value] : env.vars()) {
      const auto old = before.find(number);
      const double old_value = old == before.end() ? 0.0 : old->second;
      if (old_value == value) continue;
      // A variable with no catalogue entry gets a null name.
      const HostVariable* named = find_host_variable(number);
      changed.push_back({{"var_id", number},
                         {"var_name", named ? Json(named->name) : Json(nullptr)},
                         {"before", old_value},
                         {"after", value}});
    }
    out["variables_changed"] = std::move(changed);
    std::printf("%s\n", json_text(out).c_str());
    // JSON mode returns 0 here and prints none of the text report.
    return 0;
  }
  if (!result.inside_gauge) {
    std::printf("area: none (outside every mouse area)\n");
  } else {
    print_area(result.area);
    std::printf("help id: 0x%X\n", result.help_id);
    std::printf("cursor: %d\n", result.cursor);
    if (result.event_sent)
      std::printf("event: %s\n", describe_key_event(result.event_sent).c_str());
    if (result.function_called)
      std::printf("function: 0x%08X called with (%d, %d), returned %u\n", result.area.function,
                  x, y, result.function_result);
    // Inside the gauge's mouse areas, hit false means no click area handled the click.
    if (!result.hit) std::printf("no click area here\n");
  }
  for (const KeyEvent& e : env.key_events())
    std::printf("key event: 0x%X (%u) value %u\n", e.event_id, e.event_id, e.value);
  for (const auto& [number, value] : env.vars()) {
    const auto old = before.find(number);
    const double old_value = old == before.end() ? 0.0 : old->second;
    if (old_value != value)
      std::printf("variable %s: %g -> %g\n", describe_host_variable(number).c_str(), old_value,
                  value);
  }
  return 0;
}

// Handed the command's name, summary, usage and run function under "click".
const CommandRegistration registration({
    .name = "click",
    .summary = "show what a click at a gauge pixel does",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
