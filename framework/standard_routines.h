// The standard bodies of a gauge's seven routines.
//
// A gauge states its parts (header, element list variable, mouse list, the
// variable records it keeps outside its element tree) in a GaugeParts record;
// StandardRoutines<parts> then supplies every routine. A gauge whose routine
// does more derives from StandardRoutines and redefines just that routine,
// so each deviation is visible as code.
#pragma once
#include "framework/module_linkage.h"
#include "framework/services.h"

struct GaugeParts {
  GaugeHeader* header;
  ElementHeader** element_list;    // the variable holding the root element
  MouseRect* mouse_list = nullptr;  // null: the gauge has no mouse areas
  // Outside variable records bound at install, in order, null-terminated.
  ModuleVar* const* outside_vars = nullptr;
  // The size handed to the mouse list; null means the installed background's
  // pixel size (the width and height of the root's image record).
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
    auto* image = reinterpret_cast<const ImageRecord*>(root_static->host_fields[0]);
    return &image->width;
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

// The fields both header versions share: version, name, size, element list
// and the routines of R; the host's fields zero.
template <typename R, typename Header>
constexpr Header routine_header(uint32_t version, const char* name,
                                uint32_t size_x_mm, ElementHeader** element_list) {
  Header h{};
  h.header_version = version;
  h.gauge_name = name;
  h.element_list = element_list;
  h.query_routine = R::query;
  h.install_routine = R::install;
  h.initialize_routine = R::initialize;
  h.update_routine = R::update;
  h.generate_routine = R::generate;
  h.draw_routine = R::draw;
  h.kill_routine = R::kill;
  h.size_x_mm = size_x_mm;
  return h;
}

// A version-610 header whose routines are those of R.
template <typename R>
constexpr GaugeHeader gauge_header(const char* name, uint32_t size_x_mm,
                                   ElementHeader** element_list) {
  return routine_header<R, GaugeHeader>(610, name, size_x_mm, element_list);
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
  auto h = routine_header<R, GaugeHeader800>(800, name, size_x_mm, element_list);
  h.mouse_rects = mouse_rects;
  h.gauge_callback = gauge_callback;
  return h;
}
