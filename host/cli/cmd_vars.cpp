// gaugehost vars: the catalogue of named host variables.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "host/cli/arguments.h"
#include "host/cli/command.h"
#include "host/runtime/host_variables.h"

namespace gh::cli {
namespace {

const std::string usage =
    "usage: gaugehost vars [--json]\n"
    "\n"
    "Lists the host variables the shipped gauges read: number, name, unit,\n"
    "a sensible range, the modules that read it and what it means. Wherever a\n"
    "variable is given (--var, scenarios) its name works as well as its number:\n"
    "--var indicated_airspeed=250 is --var 61=250.\n"
    "\n"
    "options:\n"
    "  --json           the catalogue as a JSON array\n";

// Puts ", " between items, so {"a","b","c"} gives "a, b, c" and an empty list gives "".
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// %g keeps the range column short: 250.0 prints as "250" and 0.5 as "0.5", and very large or small
// values switch to exponent form.
std::string number_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

int run(const std::vector<std::string>& args) {
  // No positional arguments are allowed (0, 0). --json is the only option, and it is a flag
  // without a value.
  const ParsedArguments parsed =
      parse_arguments(args, {{.name = "--json", .takes_value = false}}, 0, 0);
  if (parsed.has("--json")) {
    nlohmann::json out = nlohmann::json::array();
    // Entries keep the order host_variables returns. read_by, a list of module names, becomes a
    // JSON array.
    for (const HostVariable& v : host_variables())
      out.push_back({{"number", v.number},
                     {"name", v.name},
                     {"unit", v.unit},
                     {"meaning", v.meaning},
                     {"min", v.min},
                     {"max", v.max},
                     {"step", v.step},
                     {"read_by", v.read_by}});
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }
  // Each variable takes two lines: the fixed-width columns, then its meaning indented under them.
  // The widths pad but never cut, so a longer name pushes the later columns right.
  std::printf("%-4s %-24s %-22s %-16s %s\n", "var", "name", "unit", "range", "read by");
  for (const HostVariable& v : host_variables()) {
    const std::string range = number_text(v.min) + " .. " + number_text(v.max);
    std::printf("%-4u %-24s %-22s %-16s %s\n", v.number, v.name.c_str(), v.unit.c_str(),
                range.c_str(), join(v.read_by).c_str());
    std::printf("     %s\n", v.meaning.c_str());
  }
  return 0;
}

const CommandRegistration registration({
    .name = "vars",
    .summary = "list the named host variables the gauges read",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
