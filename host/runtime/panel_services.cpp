// The host's panel services table: one stdcall trap per slot the modules
// use, and a faulting trap in every other slot.
#include <algorithm>
#include <array>

#include "host/runtime/gauge_runtime.h"
#include "framework/record_layout.h"

namespace gh {

namespace L = layout;
namespace S = layout::slot;

namespace {

struct SlotSpec {
  uint32_t slot;
  const char* name;
  int arg_count;
};

constexpr std::array<SlotSpec, 13> known_slots = {{
    {S::element_list_query, "element_list_query", 1},
    {S::element_list_install, "element_list_install", 2},
    {S::element_list_initialize, "element_list_initialize", 1},
    {S::element_list_update, "element_list_update", 1},
    {S::element_list_generate, "element_list_generate", 2},
    {S::element_list_plot, "element_list_plot", 1},
    {S::element_list_kill, "element_list_kill", 1},
    {S::mouse_list_install, "mouse_list_install", 3},
    {S::mouse_list_register, "mouse_list_register", 2},
    {S::mouse_list_unregister, "mouse_list_unregister", 2},
    {S::trigger_key_event, "trigger_key_event", 2},
    {S::initialize_var, "initialize_var", 1},
    {S::lookup_var, "lookup_var", 1},
}};

}  // namespace

void GaugeInstance::Impl::build_services_table() {
  services = machine.alloc(S::table_size * 4, 4);
  for (uint32_t slot = 0; slot < S::table_size; ++slot) {
    bool known = std::any_of(known_slots.begin(), known_slots.end(),
                             [slot](const SlotSpec& k) { return k.slot == slot; });
    if (known) continue;
    std::string label = "service slot " + std::to_string(slot);
    uint32_t trap = machine.add_trap(
        label, 0,
        [slot](TrapContext&) {
          throw EmuFault("called unknown service slot " + std::to_string(slot));
        },
        false, TrapScope::host_only);
    machine.write_u32(services + 4 * slot, trap);
  }
  for (const SlotSpec& spec : known_slots) {
    auto handler = [this, spec](TrapContext& ctx) {
      ServiceCall call{spec.slot, spec.name, {}};
      for (int i = 0; i < spec.arg_count; ++i) call.args.push_back(ctx.arg(i));
      // A full log drops its older half, so the cost stays one move per call.
      if (calls.size() >= GaugeInstance::service_log_limit)
        calls.erase(calls.begin(), calls.begin() + GaugeInstance::service_log_limit / 2);
      calls.push_back(std::move(call));
      const std::vector<uint32_t>& a = calls.back().args;
      switch (spec.slot) {
        case S::element_list_install:
          engine->install(a[0], a[1]);
          info.background_width = engine->background_width();
          info.background_height = engine->background_height();
          break;
        case S::element_list_update: engine->update(a[0]); break;
        case S::element_list_plot: elements = engine->plot(a[0]); break;
        case S::element_list_kill: engine->kill(a[0]); break;
        case S::mouse_list_install: {
          if (a[1] != header) throw EmuFault("mouse_list_install: header is not this gauge's");
          if (!machine.is_mapped(a[2], 8))
            throw EmuFault("mouse_list_install: size pointer lies outside module memory");
          int width = machine.read_i32(a[2]), height = machine.read_i32(a[2] + 4);
          areas = parse_list(a[0], width, height);
          machine.charge(work_units::mouse_record * (areas.size() + 1),
                         "reading mouse lists");
          mouse_list = a[0];
          mouse_registered = false;
          break;
        }
        case S::mouse_list_register:
          if (a[0] == 0 || a[0] != mouse_list)
            throw EmuFault("mouse_list_register: list was not installed");
          mouse_registered = true;
          break;
        case S::mouse_list_unregister:
          if (a[0] == mouse_list) mouse_registered = false;
          break;
        case S::trigger_key_event:
          machine.charge(work_units::key_event, "queuing key events");
          env.send_key_event(a[0], a[1]);
          break;
        case S::initialize_var:
        case S::lookup_var: engine->refresh_var(a[0]); break;
        default: break;  // query, initialize, generate: nothing to do
      }
    };
    // Only element_list_update runs module code (the elements' callbacks).
    uint32_t trap = machine.add_trap(spec.name, 4 * spec.arg_count, handler, false,
                                     spec.slot == S::element_list_update
                                         ? TrapScope::may_call_module
                                         : TrapScope::host_only);
    machine.write_u32(services + 4 * spec.slot, trap);
  }
}

}  // namespace gh
