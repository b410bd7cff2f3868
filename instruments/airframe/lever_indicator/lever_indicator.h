// The lever indicator design shared by the flap lever and speedbrake lever
// gauges (header version 800): a black backdrop with one picture of the
// lever (its knob) that slides down as the lever moves. A member gauge is its
// Design only: name, where the knob starts, the lever's host variable and
// how many rows the knob moves per lever unit.
#pragma once
#include "framework/gauge_framework.h"

namespace lever {

inline constexpr uint32_t backdrop_bitmap = 0x100;
inline constexpr uint32_t knob_bitmap = 0x1100;

struct Design {
  const char* gauge_name;
  Point32 knob_position;  // top-left corner of the knob with the lever at 0
  uint32_t lever_var;     // host variable of the lever, 0 to 16383
  double rows_per_unit;   // the knob's travel per lever unit
};

// Slider callbacks: the element's own axis values, passed on unchanged.
double GAUGE_CALL x_cb(ElementHeader* element);
double GAUGE_CALL y_cb(ElementHeader* element);

// The gauge callback: the gauge gives no service number a meaning.
void GAUGE_CALL gauge_cb(uint32_t header, uint32_t service, uint32_t extra);

// The records of one lever gauge, bottom element first. No failure acts on
// it (each element's list is the end record alone) and its mouse list is the
// whole gauge with no help and no click area.
template <const Design& D>
struct Indicator {
  static constexpr FailureRecord backdrop_failures[] = {
      {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};
  static constexpr FailureRecord knob_failures[] = {
      {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};
  static SliderElement800 knob;
  static ElementHeader* const backdrop_next[2];
  static StaticElement800 backdrop;
  static MouseRect mouse[3];
  static ElementHeader* element_list;
  static GaugeHeader800 header;
};

template <const Design& D>
ElementHeader* const Indicator<D>::backdrop_next[2] = {&Indicator<D>::knob.header, nullptr};

template <const Design& D>
constinit StaticElement800 Indicator<D>::backdrop = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = backdrop_bitmap,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header_800 = &header,
               .next_list = backdrop_next,
               .failure_list = backdrop_failures,
               .draw_flags = layout::draw_flag::version_800},
};

template <const Design& D>
constinit SliderElement800 Indicator<D>::knob = {
    .header = {.element_type = layout::element::type_slider,
               .resource_id = knob_bitmap,
               .position = D.knob_position,
               .image_offset = {0, 0},
               .gauge_header_800 = &header,
               .next_list = nullptr,
               .failure_list = knob_failures,
               .draw_flags = layout::draw_flag::version_800},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = D.lever_var},
    .y_callback = nullptr,
    .y_scale = D.rows_per_unit,
    .x_element_callback = x_cb,
    .y_element_callback = y_cb,
};

template <const Design& D>
constinit MouseRect Indicator<D>::mouse[3] = {
    mouse::parent(0, 0, 0, 0),
    mouse::end_group(),
    mouse::list_end(),
};

template <const Design& D>
constinit ElementHeader* Indicator<D>::element_list = &Indicator<D>::backdrop.header;

template <const Design& D>
constinit GaugeHeader800 Indicator<D>::header =
    gauge_header_800(D.gauge_name, 100, &element_list, mouse, gauge_cb);

}  // namespace lever
