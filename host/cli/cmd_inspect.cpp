// gaugehost inspect: a module's records, decoded.
#include <cstdio>

#include "command.h"
#include "gauge_session.h"
#include "record_reader.h"

namespace gh::cli {
namespace {

const std::string usage =
    "usage: gaugehost inspect MODULE.gau [--json]\n"
    "\n"
    "Loads and installs the module and prints its records: the gauge header\n"
    "with its routines, every element of the tree bottom first with its\n"
    "fields (variables, callbacks, calibration tables with the angles the\n"
    "host computed, failure and highlight lists) and the mouse areas in\n"
    "background pixels.\n"
    "\n"
    "options:\n"
    "  --json           print JSON instead of text\n";

int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed =
      parse_arguments(args, {{.name = "--json", .takes_value = false}}, 1, 1);
  auto session = run_gauge(parsed.positionals[0], {.vars = {}, .failures = {}, .frames = 0});
  const RecordNode records = describe_gauge(*session->gauge);
  std::fputs((parsed.has("--json") ? record_json(records) : record_text(records)).c_str(), stdout);
  return 0;
}

const CommandRegistration registration({
    .name = "inspect",
    .summary = "print a module's decoded records",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
