// Glideslope deviation scale: a narrow strip with five marks and a marker
// that slides with the deviation, hidden while there is no signal.
#include "framework/gauge_framework.h"

extern GaugeHeader glideslope_header;
extern SliderElement glideslope_marker;

// ---- variable outside the elements ----

constinit ModuleVar glideslope_signal_var = {.var_id = 44};

// ---- element chain, bottom first ----

ElementHeader* const glideslope_strip_next[] = {&glideslope_marker.header,
                                                nullptr};
constinit StaticElement glideslope_strip = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &glideslope_header,
               .next_list = glideslope_strip_next,
               .draw_flags = layout::draw_flag::root_face},
};

// 11/60 pixel per unit: a deviation of 120 reaches the end of the strip.
// No limit: larger deviations run the marker off the strip.
constinit SliderElement glideslope_marker = {
    .header = {.element_type = layout::element::type_slider,
               .resource_id = 0x1100,
               .position = {5, 22},
               .image_offset = {0, 0},
               .gauge_header = &glideslope_header,
               .next_list = nullptr,
               .draw_flags = layout::draw_flag::indicator},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = 41},
    .y_callback = nullptr,
    .y_scale = 11.0 / 60.0,
};

// ---- mouse areas: a help text for the whole gauge ----

constinit MouseRect glideslope_mouse[] = {
    mouse::parent(0, 0, 0, 0, 0xA13C),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* glideslope_element_list = &glideslope_strip.header;
ModuleVar* const glideslope_outside_vars[] = {&glideslope_signal_var, nullptr};

constexpr GaugeParts glideslope_parts = {
    .header = &glideslope_header,
    .element_list = &glideslope_element_list,
    .mouse_list = glideslope_mouse,
    .outside_vars = glideslope_outside_vars};

struct GlideslopeRoutines : StandardRoutines<glideslope_parts> {
  // The marker's visibility is settled before the elements are updated.
  static void GAUGE_CALL update() {
    services::lookup_var(&glideslope_signal_var);
    set_element_hidden(glideslope_marker.header,
                       glideslope_signal_var.value == 0.0);
    services::element_list_update(root());
  }
};

constinit GaugeHeader glideslope_header = gauge_header<GlideslopeRoutines>(
    "orvane_glideslope", 11, &glideslope_element_list);

constinit ModuleLinkage Linkage = module_linkage(glideslope_header);
