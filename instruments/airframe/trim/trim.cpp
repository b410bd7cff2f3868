// Stabiliser trim indicator: the trim wheel, seen edge-on, rises and sinks
// in a 62 x 167 window with the elevator trim. The gauge is one moving
// image whose strip is 150 rows taller than its window.
#include "framework/gauge_framework.h"

extern GaugeHeader trim_header;

// ---- variables and callbacks ----

// Maps the signed trim (-16384 .. +16384) onto the strip's travel 0 .. 150,
// one row per unit; the moving image limits what lies outside.
double GAUGE_CALL trim_wheel_cb(ModuleVar* var) {
  return var->value * 0.00457763671875 + 75.0;  // 75 / 16384
}

// ---- the only element ----

constinit MovingImageElement trim_wheel = {
    .header = {.element_type = layout::element::type_moving_image,
               .resource_id = 100,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &trim_header,
               .next_list = nullptr,
               .failure_list = nullptr,
               .draw_flags = layout::draw_flag::plain_indicator},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_min = 0.0,
    .x_max = 0.0,
    .y_var = {.var_id = 318},
    .y_callback = trim_wheel_cb,
    .y_min = 0.0,
    .y_max = 150.0,
};

// ---- mouse areas: the window, no help, no click area ----

constinit MouseRect trim_mouse[] = {
    mouse::parent(0, 0, 0, 0),
    mouse::end_group(),
    mouse::list_end(),
};

// The mouse area is the window's size, not an installed image's.
constexpr int32_t trim_mouse_size[2] = {62, 167};

// ---- gauge ----

constinit ElementHeader* trim_element_list = &trim_wheel.header;

constexpr GaugeParts trim_parts = {.header = &trim_header,
                                   .element_list = &trim_element_list,
                                   .mouse_list = trim_mouse,
                                   .mouse_size = trim_mouse_size};

// The gauge name carries the module's file extension.
constinit GaugeHeader trim_header = gauge_header<StandardRoutines<trim_parts>>(
    "Orvane.Trim.gau", 100, &trim_element_list);

constinit ModuleLinkage Linkage = module_linkage_single_routine(trim_header);
