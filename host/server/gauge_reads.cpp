#include "host/server/gauge_reads.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/record_layout.h"
#include "host/runtime/element_tree.h"

namespace gh::server {
namespace {

void add_table_range(GaugeReads& out, uint32_t var, const std::vector<CalibrationPoint>& table) {
  if (var == 0 || table.size() < 2) return;
  ValueRange r{INFINITY, -INFINITY};
  for (const CalibrationPoint& p : table) {
    if (!std::isfinite(p.value)) return;
    r.min = std::min(r.min, p.value);
    r.max = std::max(r.max, p.value);
  }
  if (r.max <= r.min) return;
  auto [it, fresh] = out.table_ranges.emplace(var, r);
  if (!fresh) it->second = {std::min(it->second.min, r.min), std::max(it->second.max, r.max)};
}

// One element: the variables its kind's records name, its failure keys and,
// for a needle, the range of its calibration table.
void read_element(const GuestMachine& m, const TreeElement& t, GaugeReads& out) {
  t.kind->for_each_variable([&](uint32_t record) {
    if (uint32_t id = m.read_u32(t.address + record + layout::module_var::var_id)) out.variables.insert(id);
  });
  for_each_failure_record(m, t.address, [&](uint32_t key, uint32_t action) {
    out.failure_keys.insert(key);
    out.failure_actions[key].insert(action);
  });
  if (t.kind->kind == ElementKind::needle)
    add_table_range(out, m.read_u32(t.address + layout::needle::source_var + layout::module_var::var_id),
                    read_calibration_table(m, t.address));
}

}  // namespace

GaugeReads gauge_reads(GaugeInstance& gauge) {
  GaugeReads out;
  // The tree as far as the element engine walks it; a record that cannot be
  // read is skipped.
  std::vector<TreeElement> tree;
  try {
    walk_element_tree(gauge.machine(), gauge.root_element(), gauge.info().header_version, tree);
  } catch (const std::exception&) {
  }
  for (const TreeElement& t : tree) {
    try {
      read_element(gauge.machine(), t, out);
    } catch (const std::exception&) {
    }
  }
  // What the runtime saw the module read: its elements' variables and its
  // own look-ups.
  const std::set<uint32_t> read = gauge.variables_read();
  out.variables.insert(read.begin(), read.end());
  return out;
}

}  // namespace gh::server
