// The standard bodies of a gauge's seven routines.
//
// A gauge states its parts (header, element list variable, mouse list, the
// variable records it keeps outside its element tree) in a GaugeParts record;
// StandardRoutines<parts> then supplies every routine. A gauge whose routine
// does more derives from StandardRoutines and redefines just that routine,
// so each deviation is visible as code.
#pragma once
#include "module_linkage.h"
#include "services.h"

struct GaugeParts {
  GaugeHeader* header;
  ElementHeader** element_list;    // the variable holding the root element
  MouseRect* mouse_list = nullptr;  // null: the gauge has no mouse areas
  // Outside variable records bound at install, in order, null-terminated.
  ModuleVar* const* outside_vars = nullptr;
  // The size handed to the mouse list; null means the installed background's
  // pixel size (the root's image record, 4 bytes in).
  const int32_t* mouse_size = nullptr;
};

template <const GaugeParts& P>
struct StandardRoutines {
  static ElementHeader* root() { return *P.element_list; }

  static void bind_outside_vars() {
    if (P.outside_vars == nullptr) return;
    for (ModuleVar* const* var = P.outside_vars; *var != nullptr; ++var)
      services::initialize_var(*var);
  }

  // Address of the installed background's (width, height).
  static const int32_t* background_size() {
    if (P.mouse_size != nullptr) return P.mouse_size;
    auto* root_static = reinterpret_cast<StaticElement*>(root());
    return reinterpret_cast<const int32_t*>(root_static->host_fields[0] + 4);
  }

  static void GAUGE_CALL query() {
    services::element_list_query(*P.header->element_list);
  }
  static void GAUGE_CALL install(uint32_t resources) {
    services::element_list_install(root(), resources);
    bind_outside_vars();
    if (P.mouse_list == nullptr) return;
    services::mouse_list_install(P.mouse_list, P.header, background_size());
    services::mouse_list_register(P.mouse_list, P.header);
  }
  static void GAUGE_CALL initialize() {
    services::element_list_initialize(root());
  }
  static void GAUGE_CALL update() { services::element_list_update(root()); }
  static void GAUGE_CALL generate(uint32_t phase) {
    services::element_list_generate(root(), phase);
  }
  static void GAUGE_CALL draw() { services::element_list_plot(root()); }
  static void GAUGE_CALL kill() {
    if (P.mouse_list != nullptr)
      services::mouse_list_unregister(P.mouse_list, P.header);
    services::element_list_kill(root());
  }
};

// A version-610 header whose routines are those of R.
template <typename R>
constexpr GaugeHeader gauge_header(const char* name, uint32_t size_x_mm,
                                   ElementHeader** element_list) {
  return {.header_version = 610,
          .gauge_name = name,
          .element_list = element_list,
          .query_routine = R::query,
          .install_routine = R::install,
          .initialize_routine = R::initialize,
          .update_routine = R::update,
          .generate_routine = R::generate,
          .draw_routine = R::draw,
          .kill_routine = R::kill,
          .zero_40 = 0,
          .size_x_mm = size_x_mm,
          .host_fields = {}};
}

// Version 800: every routine finds the root afresh through Linkage, its one
// header and that header's element list; install and kill touch only the
// element list (the host knows the mouse list from the header).
struct StandardRoutines800 {
  static ElementHeader* root() {
    auto* header = static_cast<const GaugeHeader800*>(Linkage.gauges[0]);
    return *header->element_list;
  }
  static void GAUGE_CALL query() { services::element_list_query(root()); }
  static void GAUGE_CALL install(uint32_t resources) {
    services::element_list_install(root(), resources);
  }
  static void GAUGE_CALL initialize() {
    services::element_list_initialize(root());
  }
  static void GAUGE_CALL update() { services::element_list_update(root()); }
  static void GAUGE_CALL generate(uint32_t phase) {
    services::element_list_generate(root(), phase);
  }
  static void GAUGE_CALL draw() { services::element_list_plot(root()); }
  static void GAUGE_CALL kill() { services::element_list_kill(root()); }
};

template <typename R = StandardRoutines800>
constexpr GaugeHeader800 gauge_header_800(const char* name, uint32_t size_x_mm,
                                          ElementHeader** element_list,
                                          MouseRect* mouse_rects,
                                          GaugeCallback gauge_callback) {
  return {.header_version = 800,
          .gauge_name = name,
          .element_list = element_list,
          .query_routine = R::query,
          .install_routine = R::install,
          .initialize_routine = R::initialize,
          .update_routine = R::update,
          .generate_routine = R::generate,
          .draw_routine = R::draw,
          .kill_routine = R::kill,
          .zero_40 = 0,
          .size_x_mm = size_x_mm,
          .host_fields = {},
          .mouse_rects = mouse_rects,
          .gauge_callback = gauge_callback,
          .host_fields_88 = {}};
}
