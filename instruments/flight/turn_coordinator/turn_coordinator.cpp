// Turn coordinator: turn-rate needle between the L and R marks, slip ball in
// its tube, warning flag in a window at the right. The mouse list carries
// help texts only.
#include "framework/gauge_framework.h"
#include "instruments/flight/turn_coordinator/turn_coordinator_geometry.h"

namespace geo = turn_coordinator_geometry;

extern GaugeHeader turn_coordinator_header;
extern StaticElement turn_face;
extern IconElement turn_flag;
extern NeedleElement turn_needle;
extern SliderElement turn_ball;

// ---- callbacks ----

// The flag's state is its picture index.
double GAUGE_CALL turn_flag_cb(ModuleVar* var) { return var->value; }

// Rates beyond the table's end points are held at them; the record is left
// as the host wrote it.
double GAUGE_CALL turn_rate_cb(ModuleVar* var) {
  return limited(var->value, -900.0, 900.0);
}

// ---- calibration: L end, left standard rate, centre, right standard
// rate, R end (546 units is a standard-rate turn) ----

constinit auto turn_table = calibration_table(geo::rate_marks);

// ---- failures: two lists of the same content, face and needle ----

constexpr FailureRecord turn_face_failures[] = {
    {.failure_key = 18, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0},
};

constexpr FailureRecord turn_needle_failures[] = {
    {.failure_key = 18, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0},
};

// ---- element chain, bottom first ----

ElementHeader* const turn_base_next[] = {&turn_face.header, nullptr};
constinit StaticElement turn_base = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &turn_coordinator_header,
               .next_list = turn_base_next,
               .draw_flags = layout::draw_flag::black_transparent},
};

ElementHeader* const turn_face_next[] = {&turn_flag.header, nullptr};
constinit StaticElement turn_face = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x2000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &turn_coordinator_header,
               .next_list = turn_face_next,
               .failure_list = turn_face_failures,
               .draw_flags = layout::draw_flag::face},
};

ElementHeader* const turn_flag_next[] = {&turn_needle.header, nullptr};
constinit IconElement turn_flag = {
    .header = {.element_type = layout::element::type_icon,
               .resource_id = 0x5000,
               .position = {geo::flag_x, geo::flag_y},
               .image_offset = {0, 0},
               .gauge_header = &turn_coordinator_header,
               .next_list = turn_flag_next,
               .draw_flags = layout::draw_flag::icon},
    .source_var = {.var_id = 279},
    .value_callback = turn_flag_cb,
    .picture_count = 1,
};

ElementHeader* const turn_needle_next[] = {&turn_ball.header, nullptr};
constinit NeedleElement turn_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::needle.hub_x, geo::needle.hub_y},
               .gauge_header = &turn_coordinator_header,
               .next_list = turn_needle_next,
               .failure_list = turn_needle_failures,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 70},
    .value_callback = turn_rate_cb,
    .tip_point = {143, 7},
    .calibration_table = turn_table.data(),
    .calibration_count = turn_table.size(),
    .max_degrees_per_tick = 6,
};

// Both axes follow the slip, so the ball runs along a slanted line.
constinit SliderElement turn_ball = {
    .header = {.element_type = layout::element::type_slider,
               .resource_id = 0x4000,
               .position = {geo::ball_x, geo::ball_y},
               .image_offset = {0, 0},
               .gauge_header = &turn_coordinator_header,
               .next_list = nullptr,
               .draw_flags = layout::draw_flag::plain_indicator},
    .x_var = {.var_id = 69},
    .x_callback = nullptr,
    .x_scale = geo::ball_x_scale,
    .y_var = {.var_id = 69},
    .y_callback = nullptr,
    .y_scale = geo::ball_y_scale,
};

// ---- mouse areas: help texts for the needle sweep and the ball tube ----

constinit MouseRect turn_coordinator_mouse[] = {
    mouse::parent(0, 0, 0, 0),
      mouse::parent(64, 25, 180, 157, 0xA506),
      mouse::end_group(),
      mouse::parent(43, 180, 216, 66, 0xA507),
      mouse::end_group(),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* turn_coordinator_element_list = &turn_base.header;

constexpr GaugeParts turn_coordinator_parts = {
    .header = &turn_coordinator_header,
    .element_list = &turn_coordinator_element_list,
    .mouse_list = turn_coordinator_mouse};

constinit GaugeHeader turn_coordinator_header =
    gauge_header<StandardRoutines<turn_coordinator_parts>>(
        "Orvane.TurnCoord", 83, &turn_coordinator_element_list);

constinit ModuleLinkage Linkage = module_linkage(turn_coordinator_header);
