// Flap lever indicator: the FLAP knob slides down the gauge with the flap
// lever, from row 2 (up) to row 219 (fully down).
#include "lever_indicator.h"

extern GaugeHeader800 flaps_header;
extern SliderElement800 flaps_knob;

// No failure acts on this gauge: each element's list is the end record.
constexpr FailureRecord flaps_backdrop_failures[] = {
    {.failure_key = 0, .failure_action = 0, .zero = 0}};
constexpr FailureRecord flaps_knob_failures[] = {
    {.failure_key = 0, .failure_action = 0, .zero = 0}};

// ---- element chain, bottom first ----

ElementHeader* const flaps_backdrop_next[] = {&flaps_knob.header, nullptr};
constinit StaticElement800 flaps_backdrop = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x100,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header_800 = &flaps_header,
               .next_list = flaps_backdrop_next,
               .failure_list = flaps_backdrop_failures,
               .draw_flags = lever_draw_flags},
};

// 217 pixels over 0 to 16383, as the decimal 0.0132454373435879.
constinit SliderElement800 flaps_knob = {
    .header = {.element_type = layout::element::type_slider,
               .resource_id = 0x1100,
               .position = {2, 2},
               .image_offset = {0, 0},
               .gauge_header_800 = &flaps_header,
               .next_list = nullptr,
               .failure_list = flaps_knob_failures,
               .draw_flags = lever_draw_flags},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = 328},
    .y_callback = nullptr,
    .y_scale = 0.0132454373435879,
    .x_element_callback = lever_x_cb,
    .y_element_callback = lever_y_cb,
};

// ---- mouse areas: the whole gauge, no help, no click area ----

constinit MouseRect flaps_mouse[] = {
    mouse::parent(0, 0, 0, 0),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* flaps_element_list = &flaps_backdrop.header;

constinit GaugeHeader800 flaps_header = gauge_header_800(
    "orvane_flaps", 100, &flaps_element_list, flaps_mouse, lever_gauge_cb);

constinit ModuleLinkage Linkage = module_linkage(flaps_header);
