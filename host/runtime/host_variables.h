// The catalogue of host variables: every variable a shipped gauge reads,
// by number and by a name a pilot would guess, with its unit, its meaning
// as the gauges show it, a sensible range for a control that sets it, and
// the modules that read it. Numbers not in the catalogue are still valid
// host variables; they just have no name.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

struct HostVariable {
  uint32_t number = 0;
  std::string name;     // lower case, words joined by '_': "indicated_airspeed"
  std::string unit;     // "knots", "16384 = 100 %", ...
  std::string meaning;  // one sentence, as the gauges read it
  double min = 0, max = 0;  // a range for a slider; values outside are legal
  double step = 1;          // a useful slider step inside that range
  std::vector<std::string> read_by;  // module file names without ".gau"
};

// The whole catalogue, sorted by number.
const std::vector<HostVariable>& host_variables();

// Lookup by number or by name (exact, lower case); null when not listed.
const HostVariable* find_host_variable(uint32_t number);
const HostVariable* find_host_variable(std::string_view name);

// " (did you mean 'NAME'?)" for the catalogue name closest to `typed`, or
// "" when none is close: what an unknown variable name is answered with,
// on the command line and by the live server.
std::string variable_name_hint(const std::string& typed);

// A variable given by number ("61", "0x3D") or by catalogue name
// ("indicated_airspeed"); nullopt when it is neither.
std::optional<uint32_t> parse_host_variable(std::string_view text);

// "61 (indicated_airspeed)" for a listed variable, "61" otherwise.
std::string describe_host_variable(uint32_t number);

}  // namespace gh
