// gaugehost state: the plotted elements of a gauge as JSON.
#include <cstdio>

#include "host/cli/command.h"
#include "host/cli/gauge_session.h"
#include "host/cli/json_text.h"
#include "host/panel/element_json.h"
#include "host/render/gauge_picture.h"
#include "host/runtime/host_variables.h"
#include "host/render/stopped_placeholder.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost state MODULE.gau [OPTIONS]\n"
    "\n"
    "Loads the module, runs its frames and prints every element as the last\n"
    "plot left it, bottom first, as JSON: kind, resource id, draw flags,\n"
    "hidden, and what the kind draws (angle and pivot, position, picture,\n"
    "text and box, strip offset, sprite turn and shift), after the variables\n"
    "the gauge read (number, catalogue name, value). A gauge that faults is\n"
    "reported with \"stopped\" (the reason; null while running), its last\n"
    "plot, and exit status 3.\n"
    "\n"
    "options:\n") + session_option_help;

// Takes exactly one positional argument, the module, plus the session options. run_gauge is called
// with keep_stopped true, so a gauge that faults comes back and is printed instead of throwing.
int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed = parse_arguments(args, session_option_specs(), 1, 1);
  const SessionSettings settings = session_settings(parsed);
  auto session = run_gauge(parsed.positionals[0], settings, true);
  const GaugeInstance& gauge = *session->gauge;
  const GaugeInfo& info = gauge.info();
  const render::GaugeScene picture = render::scene_of(gauge);  // the drawn size

  Json json = {{"gauge", info.name},
               {"module", info.module_file},
               {"header_version", info.header_version},
               {"width", picture.width},
               {"height", picture.height},
               {"frames", settings.frames}};
  // The "stopped" key is always present: it holds the shortened fault reason, or JSON null while
  // the gauge still runs.
  json["stopped"] = gauge.faulted() ? Json(render::short_stop_reason(gauge.fault_message(),
                                                                     info.module_file))
                                     : Json(nullptr);
  Json vars = Json::array();
  // There is one entry per variable the gauge read. A number the catalogue does not know gets a
  // null name, and the value is what the session environment holds after the frames.
  for (uint32_t number : gauge.variables_read()) {
    const HostVariable* named = find_host_variable(number);
    vars.push_back({{"var_id", number},
                    {"var_name", named ? Json(named->name) : Json(nullptr)},
                    {"value", session->environment.var(number)}});
  }
  json["variables_read"] = std::move(vars);
  json["elements"] = elements_json(gauge);
  std::printf("%s\n", json_text(json).c_str());
  // The JSON goes to stdout in both cases. A stopped gauge then also gets its one-line report on
  // stderr and returns exit status 3.
  if (!gauge.faulted()) return 0;
  report_stopped(gauge);
  return exit_gauge_stopped;
}

const CommandRegistration registration({
    .name = "state",
    .summary = "print the plotted elements of a gauge as JSON",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
