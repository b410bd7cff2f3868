// The services table of the substitute host: a stdcall trap per slot the
// modules use, served by the gauge's GaugeServices, and a faulting trap in
// every other slot.
#include "host/runtime/gauge_runtime.h"
#include "framework/record_layout.h"

namespace gh {

namespace S = layout::slot;

void GaugeInstance::Impl::build_services_table() {
  services_table = machine.alloc(S::table_size * 4, 4);
  for (uint32_t slot = 0; slot < S::table_size; ++slot) {
    if (find_service_slot(slot) != nullptr) continue;
    std::string label = "service slot " + std::to_string(slot);
    uint32_t trap = machine.add_trap(
        label, 0,
        [slot](TrapContext&) {
          throw EmuFault("called unknown service slot " + std::to_string(slot));
        },
        false, TrapScope::host_only);
    machine.write_u32(services_table + 4 * slot, trap);
  }
  for (const ServiceSlot& spec : service_slots) {
    auto handler = [this, &spec](TrapContext& ctx) {
      uint32_t args[4] = {};
      for (int i = 0; i < spec.arg_count; ++i) args[i] = ctx.arg(i);
      gauge->serve(spec, std::span<const uint32_t>(args, size_t(spec.arg_count)));
    };
    uint32_t trap = machine.add_trap(spec.name, 4 * spec.arg_count, handler, false,
                                     spec.may_call_module ? TrapScope::may_call_module
                                                          : TrapScope::host_only);
    machine.write_u32(services_table + 4 * spec.slot, trap);
  }
}

}  // namespace gh
