// gaugehost state: the plotted elements of a gauge as JSON.
#include <cstdio>

#include "command.h"
#include "gauge_session.h"
#include "gauge_picture.h"
#include "element_json.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost state MODULE.gau [OPTIONS]\n"
    "\n"
    "Loads the module, runs its frames and prints every element as the last\n"
    "plot left it, bottom first, as JSON: kind, resource id, draw flags,\n"
    "hidden, and what the kind draws (angle and pivot, position, picture,\n"
    "text and box, strip offset, sprite turn and shift).\n"
    "\n"
    "options:\n") + session_option_help;

int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed = parse_arguments(args, session_option_specs(), 1, 1);
  const SessionSettings settings = session_settings(parsed);
  auto session = run_gauge(parsed.positionals[0], settings);
  const GaugeInstance& gauge = *session->gauge;
  const GaugeInfo& info = gauge.info();
  const render::GaugeScene picture = render::scene_of(gauge);  // the drawn size

  Json json = {{"gauge", info.name},
               {"module", info.module_file},
               {"header_version", info.header_version},
               {"width", picture.width},
               {"height", picture.height},
               {"frames", settings.frames}};
  json["elements"] = elements_json(gauge);
  std::printf("%s\n", json_text(json).c_str());
  return 0;
}

const CommandRegistration registration({
    .name = "state",
    .summary = "print the plotted elements of a gauge as JSON",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
