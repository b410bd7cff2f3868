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

inline void element_list_query(ElementHeader* root) {
  call<layout::slot::element_list_query>(root);
}
inline void element_list_install(ElementHeader* root, uint32_t resources) {
  call<layout::slot::element_list_install>(root, resources);
}
inline void element_list_initialize(ElementHeader* root) {
  call<layout::slot::element_list_initialize>(root);
}
inline void element_list_update(ElementHeader* root) {
  call<layout::slot::element_list_update>(root);
}
inline void element_list_generate(ElementHeader* root, uint32_t phase) {
  call<layout::slot::element_list_generate>(root, phase);
}
inline void element_list_plot(ElementHeader* root) {
  call<layout::slot::element_list_plot>(root);
}
inline void element_list_kill(ElementHeader* root) {
  call<layout::slot::element_list_kill>(root);
}
inline void mouse_list_install(MouseRect* list, void* header,
                               const int32_t* size) {
  call<layout::slot::mouse_list_install>(list, header, size);
}
inline void mouse_list_register(MouseRect* list, void* header) {
  call<layout::slot::mouse_list_register>(list, header);
}
inline void mouse_list_unregister(MouseRect* list, void* header) {
  call<layout::slot::mouse_list_unregister>(list, header);
}
inline void trigger_key_event(uint32_t event, uint32_t value) {
  call<layout::slot::trigger_key_event>(event, value);
}
inline void initialize_var(ModuleVar* var) {
  call<layout::slot::initialize_var>(var);
}
inline void lookup_var(ModuleVar* var) {
  call<layout::slot::lookup_var>(var);
}

}  // namespace services
