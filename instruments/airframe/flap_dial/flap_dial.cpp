// Flap position dial: one pointer over a half-turn scale from UP (top) to
// DN (bottom). The dial is also the flap selector: its left half steps the
// flaps up, its right half steps them down, through host key events.
#include "framework/gauge_framework.h"

extern GaugeHeader flap_dial_header;
extern StaticElement flap_dial_face;
extern NeedleElement flap_needle;

// ---- variables and callbacks ----

inline constexpr double flaps_up = 0.0;
inline constexpr double flaps_down = 16383.0;

// Keeps the flap position inside the range the dial table covers. A value
// that is not a number reads as flaps up, so the host is never handed one.
double GAUGE_CALL flap_needle_cb(ModuleVar* var) {
  const double position = var->value;
  if (position > flaps_down) return flaps_down;
  if (!(position >= flaps_up)) return flaps_up;
  return position;
}

// Tip targets on the face: equal fifths of 16384, the last point 16383.
constinit NonlinearityPoint flap_dial_table[6] = {
    {.x = 153, .y = 33, .value = 0.0, .degrees = 0.0},       // UP
    {.x = 218, .y = 51, .value = 3276.8, .degrees = 0.0},    // 10
    {.x = 264, .y = 106, .value = 6553.6, .degrees = 0.0},   // 20
    {.x = 264, .y = 187, .value = 9830.4, .degrees = 0.0},   // 30
    {.x = 220, .y = 239, .value = 13107.2, .degrees = 0.0},  // 40
    {.x = 153, .y = 263, .value = 16383.0, .degrees = 0.0},  // DN
};

// Shared by all three elements.
constexpr FailureRecord flap_dial_failures[] = {
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 10, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0},
};

// ---- element chain, bottom first ----

ElementHeader* const flap_dial_backdrop_next[] = {&flap_dial_face.header,
                                                  nullptr};
constinit StaticElement flap_dial_backdrop = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &flap_dial_header,
               .next_list = flap_dial_backdrop_next,
               .failure_list = flap_dial_failures,
               .draw_flags = layout::draw_flag::black_transparent},
};

ElementHeader* const flap_dial_face_next[] = {&flap_needle.header, nullptr};
constinit StaticElement flap_dial_face = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x2000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &flap_dial_header,
               .next_list = flap_dial_face_next,
               .failure_list = flap_dial_failures,
               .draw_flags = layout::draw_flag::face},
};

constinit NeedleElement flap_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {153, 149},
               .image_offset = {6, 12},
               .gauge_header = &flap_dial_header,
               .next_list = nullptr,
               .failure_list = flap_dial_failures,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 329},
    .value_callback = flap_needle_cb,
    .tip_point = {111, 12},
    .calibration_table = flap_dial_table,
    .calibration_count = 6,
    .max_degrees_per_tick = 3,
};

// ---- mouse areas: left half steps up, right half steps down ----

constinit MouseRect flap_dial_mouse[] = {
    mouse::parent(0, 0, 0, 0, 0xA015),
      mouse::event_child(0, 0, 120, 250, 2, mouse::click_events, 65759),
      mouse::event_child(160, 0, 120, 250, 1, mouse::click_events, 65758),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* flap_dial_element_list = &flap_dial_backdrop.header;

constexpr GaugeParts flap_dial_parts = {.header = &flap_dial_header,
                                        .element_list = &flap_dial_element_list,
                                        .mouse_list = flap_dial_mouse};

constinit GaugeHeader flap_dial_header =
    gauge_header<StandardRoutines<flap_dial_parts>>(
        "Orvane.FlapDial", 57, &flap_dial_element_list);

constinit ModuleLinkage Linkage = module_linkage(flap_dial_header);
