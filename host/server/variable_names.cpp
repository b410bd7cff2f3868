// What a host variable number means, from the host's variable catalogue.
// Everything the server shows about a variable comes through here.
#include "host/runtime/host_variables.h"
#include "host/server/gauge_reads.h"

namespace gh::server {

VariableInfo describe_variable(uint32_t number) {
  const HostVariable* v = find_host_variable(number);
  if (!v) return {};
  return {.name = v->name, .unit = v->unit, .meaning = v->meaning,
          .range = {v->min, v->max}, .step = v->step, .known = true};
}

bool variable_by_name(const std::string& name, uint32_t& number) {
  const HostVariable* v = find_host_variable(std::string_view(name));
  if (!v) return false;
  number = v->number;
  return true;
}

}  // namespace gh::server
