#include "server/gauge_reads.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "record_layout.h"
#include "runtime/element_engine.h"

namespace gh::server {
namespace {

// A broken tree or list stops where the element engine's walk stops.
constexpr int max_elements = max_tree_elements, max_depth = max_tree_depth;

class Walker {
 public:
  Walker(Machine& m, GaugeReads& out) : m_(m), out_(out) {}

  void walk(uint32_t e, int depth) {
    if (!e || depth > max_depth || int(seen_.size()) >= max_elements || !seen_.insert(e).second)
      return;
    try {
      element(e);
      const uint32_t children = m_.read_u32(e + layout::element::next_list);
      for (int i = 0; children && i < max_children; ++i) {
        const uint32_t child = m_.read_u32(children + 4 * i);
        if (!child) break;
        walk(child, depth + 1);
      }
    } catch (const std::exception&) {
      // A record outside module memory: what was read so far stands.
    }
  }

  void variable(uint32_t record) {
    const uint32_t id = m_.read_u32(record + layout::module_var::var_id);
    if (id != 0) out_.variables.insert(id);
  }

 private:
  void element(uint32_t e) {
    namespace l = layout::element;
    failures(m_.read_u32(e + l::failure_list));
    switch (m_.read_u32(e + l::element_type)) {
      case l::type_needle: {
        namespace n = layout::needle;
        variable(e + n::source_var);
        table(e, m_.read_u32(e + n::source_var + layout::module_var::var_id), m_.read_u32(e + n::calibration_table),
              m_.read_i32(e + n::calibration_count));
        break;
      }
      case l::type_string:
        for (uint32_t i = 0; i < 3; ++i)
          variable(e + layout::string_element::source_vars + i * layout::module_var::size);
        break;
      case l::type_slider:
        variable(e + layout::slider::x_var);
        variable(e + layout::slider::y_var);
        break;
      case l::type_icon: variable(e + layout::icon::source_var); break;
      case l::type_moving_image:
        variable(e + layout::moving_image::x_var);
        variable(e + layout::moving_image::y_var);
        break;
      case l::type_sprite:
        variable(e + layout::sprite::x_var);
        variable(e + layout::sprite::y_var);
        variable(e + layout::sprite::rotation_var);
        break;
      default: break;
    }
  }

  void failures(uint32_t list) {
    for (int i = 0; list && i < max_failure_records; ++i) {
      const uint32_t key =
          m_.read_u32(list + i * layout::failure_record::size + layout::failure_record::failure_key);
      if (key == 0) break;
      out_.failure_keys.insert(key);
    }
  }

  void table(uint32_t, uint32_t var, uint32_t points, int32_t count) {
    if (!var || !points || count < 2) return;
    namespace p = layout::nonlinearity_point;
    ValueRange r{INFINITY, -INFINITY};
    for (int i = 0; i < count && i < max_table_points; ++i) {
      const double v = m_.read_f64(points + i * p::size + p::value);
      if (!std::isfinite(v)) return;
      r.min = std::min(r.min, v);
      r.max = std::max(r.max, v);
    }
    if (r.max <= r.min) return;
    auto [it, fresh] = out_.table_ranges.emplace(var, r);
    if (!fresh) it->second = {std::min(it->second.min, r.min), std::max(it->second.max, r.max)};
  }

  Machine& m_;
  GaugeReads& out_;
  std::set<uint32_t> seen_;
};

}  // namespace

GaugeReads gauge_reads(GaugeInstance& gauge) {
  GaugeReads out;
  Walker walker(gauge.machine(), out);
  walker.walk(gauge.root_element(), 0);
  // What the runtime saw the module read: its elements' variables and its
  // own look-ups.
  const std::set<uint32_t> read = gauge.variables_read();
  out.variables.insert(read.begin(), read.end());
  return out;
}

}  // namespace gh::server
