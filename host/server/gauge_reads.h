// What a running gauge reads from the host: the host variables its element
// records and its variable look-ups name, the failure keys of its elements'
// failure lists, and a value range per variable from its needles'
// calibration tables. The server builds its controls from these.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "host/runtime/gauge_instance.h"

namespace gh::server {

struct ValueRange {
  double min = 0, max = 0;
};

struct GaugeReads {
  std::set<uint32_t> variables;
  std::set<uint32_t> failure_keys;
  std::map<uint32_t, std::set<uint32_t>> failure_actions;  // by key: what its elements do
  // From calibration tables: the values a needle's table spans.
  std::map<uint32_t, ValueRange> table_ranges;
};

// The variables the runtime saw the gauge read so far, plus those its
// element records name; failure keys and table ranges from a bounded walk
// of the element tree. Unreadable records are skipped.
GaugeReads gauge_reads(GaugeInstance& gauge);

// Name, unit and sensible slider range of a host variable.
struct VariableInfo {
  std::string name;  // empty: not known
  std::string unit;
  std::string meaning;
  ValueRange range{0, 100};
  double step = 0;  // 0: the page picks one from the range
  bool known = false;
};

// The one place the server learns what a variable number means.
VariableInfo describe_variable(uint32_t number);
// The variable a name stands for ("airspeed"), if any.
bool variable_by_name(const std::string& name, uint32_t& number);

}  // namespace gh::server
