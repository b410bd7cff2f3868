// gaugehost events: what the substitute host does with each key event.
//
// The table is read from the host's own key-event handler rather than kept
// as a second copy here: every event number in the host range is sent to
// it from a few starting states, and what it changed is printed.
#include <cstdio>
#include <map>
#include <string>

#include "host/cli/arguments.h"
#include "host/cli/arguments.h"
#include "host/cli/command.h"
#include "host/cli/json_text.h"
#include "host/runtime/host_variables.h"
#include "host/runtime/key_events.h"

namespace gh::cli {
namespace {

const std::string usage =
    "usage: gaugehost events [--json]\n"
    "\n"
    "Prints every key event the substitute host acts on and its effect on\n"
    "the host variables, observed from the host's handler: the variables\n"
    "each event changes, starting from 0 and from 10, and whether the\n"
    "event's value is used. --json prints the same as a JSON array.\n";

// Host key events are numbered from 0x10000; the gauges use 0x10079 to
// 0x101F5.
constexpr uint32_t first_event = 0x10000, last_event = 0x10FFF;
constexpr double starts[] = {0.0, 10.0};
constexpr uint32_t probe_values[] = {0, 123};

using Vars = std::map<uint32_t, double>;

// Variables the event writes, from an all-zero state.
Vars touched_by(uint32_t event) {
  Vars vars;
  apply_key_event(vars, event, 0);
  return vars;
}

Vars after(uint32_t event, const Vars& touched, double start, uint32_t value) {
  Vars vars;
  for (const auto& [number, unused] : touched) vars[number] = start;
  apply_key_event(vars, event, value);
  return vars;
}

std::string describe(uint32_t event) {
  const Vars touched = touched_by(event);
  std::string text;
  for (double start : starts) {
    const Vars result = after(event, touched, start, 0);
    text += text.empty() ? "" : ";  ";
    char piece[64];
    bool first = true;
    for (const auto& [number, value] : result) {
      std::snprintf(piece, sizeof piece, "%svar %u: %g -> %g", first ? "" : ", ", number, start,
                    value);
      text += piece;
      first = false;
    }
  }
  if (after(event, touched, starts[0], probe_values[0]) !=
      after(event, touched, starts[0], probe_values[1]))
    text += "  (uses the event value)";
  return text;
}

int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed =
      parse_arguments(args, {{.name = "--json", .takes_value = false}}, 0, 0);
  if (parsed.has("--json")) {
    // Per event: the variables it touches and their value after it, from
    // each starting value, and whether the event's value matters.
    Json out = Json::array();
    for (uint32_t event = first_event; event <= last_event; ++event) {
      Vars probe;
      if (!apply_key_event(probe, event, 0)) continue;
      const Vars touched = touched_by(event);
      Json effects = Json::array();
      for (double start : starts)
        for (const auto& [number, value] : after(event, touched, start, 0)) {
          const HostVariable* named = find_host_variable(number);
          effects.push_back({{"var_id", number},
                             {"var_name", named ? Json(named->name) : Json(nullptr)},
                             {"before", start},
                             {"after", value}});
        }
      out.push_back({{"event", event},
                     {"name", key_event_name(event)},
                     {"effects", std::move(effects)},
                     {"uses_value", after(event, touched, starts[0], probe_values[0]) !=
                                        after(event, touched, starts[0], probe_values[1])}});
    }
    std::printf("%s\n", json_text(out).c_str());
    return 0;
  }
  std::printf("%-9s %-21s %s\n", "event", "name", "effect on host variables");
  for (uint32_t event = first_event; event <= last_event; ++event) {
    Vars probe;
    if (!apply_key_event(probe, event, 0)) continue;
    std::printf("0x%-7X %-21s %s\n", event, key_event_name(event), describe(event).c_str());
  }
  return 0;
}

const CommandRegistration registration({
    .name = "events",
    .summary = "list the key events the host acts on and their effects",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
