// Calls into the host's panel services table.
//
// Every call fetches the table address afresh from the exported ImportTable
// (a volatile read of entry 0x0F's pointer), pushes its arguments right to
// left and calls through the slot: the host may fill or move the table at any
// time before a routine runs, so the address is never cached or tested.
#pragma once
#include "framework/gauge_records.h"

extern "C" ImportEntry ImportTable[2];

namespace services {

template <uint32_t Slot, typename... Args>
inline void call(Args... args) {
  using Service = void(GAUGE_CALL*)(Args...);
  void* const* table = static_cast<void* const*>(ImportTable[0].import_table);
  reinterpret_cast<Service>(table[Slot])(args...);
}

// A service called like a function: `services::lookup_var(&var)`.
template <uint32_t Slot, typename... Args>
struct Service {
  void operator()(Args... args) const { call<Slot>(args...); }
};

namespace slot = layout::slot;
inline constexpr Service<slot::element_list_query, ElementHeader*> element_list_query;
inline constexpr Service<slot::element_list_install, ElementHeader*, uint32_t> element_list_install;
inline constexpr Service<slot::element_list_initialize, ElementHeader*> element_list_initialize;
inline constexpr Service<slot::element_list_update, ElementHeader*> element_list_update;
inline constexpr Service<slot::element_list_generate, ElementHeader*, uint32_t> element_list_generate;
inline constexpr Service<slot::element_list_plot, ElementHeader*> element_list_plot;
inline constexpr Service<slot::element_list_kill, ElementHeader*> element_list_kill;
inline constexpr Service<slot::mouse_list_install, MouseRect*, void*, const int32_t*> mouse_list_install;
inline constexpr Service<slot::mouse_list_register, MouseRect*, void*> mouse_list_register;
inline constexpr Service<slot::mouse_list_unregister, MouseRect*, void*> mouse_list_unregister;
inline constexpr Service<slot::trigger_key_event, uint32_t, uint32_t> trigger_key_event;
inline constexpr Service<slot::initialize_var, ModuleVar*> initialize_var;
inline constexpr Service<slot::lookup_var, ModuleVar*> lookup_var;

}  // namespace services
