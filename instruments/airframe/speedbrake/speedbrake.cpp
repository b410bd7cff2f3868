// Speedbrake lever indicator: the BRAKE grip slides down the gauge with the
// speedbrake lever, from row 2 (retracted), 98 rows per 16384.
#include "lever_indicator.h"

extern GaugeHeader800 speedbrake_header;
extern SliderElement800 speedbrake_knob;

// No failure acts on this gauge: each element's list is the end record.
constexpr FailureRecord speedbrake_backdrop_failures[] = {
    {.failure_key = 0, .failure_action = 0, .zero = 0}};
constexpr FailureRecord speedbrake_knob_failures[] = {
    {.failure_key = 0, .failure_action = 0, .zero = 0}};

// ---- element chain, bottom first ----

ElementHeader* const speedbrake_backdrop_next[] = {&speedbrake_knob.header, nullptr};
constinit StaticElement800 speedbrake_backdrop = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x100,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header_800 = &speedbrake_header,
               .next_list = speedbrake_backdrop_next,
               .failure_list = speedbrake_backdrop_failures,
               .draw_flags = lever_draw_flags},
};

// 98 pixels over 0 to 16384, exactly.
constinit SliderElement800 speedbrake_knob = {
    .header = {.element_type = layout::element::type_slider,
               .resource_id = 0x1100,
               .position = {3, 2},
               .image_offset = {0, 0},
               .gauge_header_800 = &speedbrake_header,
               .next_list = nullptr,
               .failure_list = speedbrake_knob_failures,
               .draw_flags = lever_draw_flags},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = 325},
    .y_callback = nullptr,
    .y_scale = 98.0 / 16384.0,
    .x_element_callback = lever_x_cb,
    .y_element_callback = lever_y_cb,
};

// ---- mouse areas: the whole gauge, no help, no click area ----

constinit MouseRect speedbrake_mouse[] = {
    mouse::parent(0, 0, 0, 0),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* speedbrake_element_list = &speedbrake_backdrop.header;

constinit GaugeHeader800 speedbrake_header =
    gauge_header_800("orvane_speedbrake", 100, &speedbrake_element_list,
                     speedbrake_mouse, lever_gauge_cb);

constinit ModuleLinkage Linkage = module_linkage(speedbrake_header);
