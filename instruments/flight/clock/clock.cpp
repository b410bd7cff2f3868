// Analogue clock with hour, minute and second hands and a two-decimal
// readout; three click controls send host key events.
#include "instruments/flight/clock/clock_geometry.h"
#include "framework/gauge_framework.h"

namespace geo = clock_geometry;

// Declared ahead because the element records below point forward at one another and at the header
// before those objects are defined further down.
extern GaugeHeader clock_header;
extern StaticElement clock_face;
extern StringElement clock_readout;
extern NeedleElement minute_hand, hour_hand, second_hand;

// ---- variables and callbacks ----

constinit ModuleVar minute_var = {.var_id = 4};

// Sixty units make one turn at 6 degrees each; subtracting 90 turns the right-pointing bitmap so
// that 0 points up. For example, 15 gives 0 degrees, the hand lying along its bitmap towards 3
// o'clock.
double GAUGE_CALL second_hand_cb(ModuleVar* var) {
  return var->value * 6.0 - 90.0;
}

double GAUGE_CALL minute_hand_cb(ModuleVar* var) {
  return var->value * 6.0 - 90.0;
}

// The hour hand creeps between the hours with the minutes.
double GAUGE_CALL hour_hand_cb(ModuleVar* var) {
  services::lookup_var(&minute_var);
  return var->value * 30.0 - 90.0 + minute_var.value / 2.0;
}

// Formats the source value with two decimals straight into the readout's text buffer. The value is
// returned unchanged.
double GAUGE_CALL clock_readout_cb(double value) {
  write_fixed_two_decimals(clock_readout.text_buffer, value);
  return value;
}

// ---- element chain, bottom first ----

ElementHeader* const clock_canvas_next[] = {&clock_face.header, nullptr};
// Bottom of the element chain and its head, through clock_element_list; it carries the all-black
// canvas bitmap, drawn with black transparent.
constinit StaticElement clock_canvas = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &clock_header,
               .next_list = clock_canvas_next,
               .draw_flags = layout::draw_flag::black_transparent},
};

ElementHeader* const clock_face_next[] = {&clock_readout.header, nullptr};
// The face follows the canvas and is linked to the readout, so the text is drawn over the face's
// dark well.
constinit StaticElement clock_face = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x2000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &clock_header,
               .next_list = clock_face_next,
               .draw_flags = layout::draw_flag::face},
};

// The {0, 0, 0} record ends the highlight list.
constexpr HighlightRecord clock_readout_highlights[] = {{23, 0, 6}, {0, 0, 0}};

ElementHeader* const clock_readout_next[] = {&minute_hand.header, nullptr};
// Placed at the readout box from clock_geometry, the same box the artwork draws as a well. Five
// characters fit a two-decimal value such as 12.34.
constinit StringElement clock_readout = {
    .header = {.element_type = layout::element::type_string,
               .resource_id = layout::element::no_resource,
               .position = {geo::readout_x, geo::readout_y},
               .image_offset = {0, 0},
               .gauge_header = &clock_header,
               .next_list = clock_readout_next,
               .draw_flags = layout::draw_flag::readout},
    .source_vars = {{.var_id = 336}, {.var_id = 0}, {.var_id = 0}},
    .text_callback = clock_readout_cb,
    .box_width = geo::readout_width,
    .box_height = geo::readout_height,
    .foreground_colour = 0x00FFFFFF,
    .background_colour = 0x00000000,
    .highlight_colour = 0x0000FFFF,
    .font_face = "Courier New",
    .font_weight = 400,
    .font_charset = layout::text_format::default_charset,
    .text_format = layout::text_format::centred_line,
    .char_count = 5,
    .highlight_list = clock_readout_highlights,
};

ElementHeader* const minute_hand_next[] = {&hour_hand.header, nullptr};
// The hub pixel named by image_offset is put on the pivot. The tip (115, 11) is the bitmap's last
// column, on the hub's row.
constinit NeedleElement minute_hand = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x4000,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::minute_hand.hub_x, geo::minute_hand.hub_y},
               .gauge_header = &clock_header,
               .next_list = minute_hand_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 4},
    .value_callback = minute_hand_cb,
    .tip_point = {115, 11},
};

ElementHeader* const hour_hand_next[] = {&second_hand.header, nullptr};
// Linked after the minute hand, so it is drawn over it. Its source is variable 3, and the callback
// adds the minutes.
constinit NeedleElement hour_hand = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x5000,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::hour_hand.hub_x, geo::hour_hand.hub_y},
               .gauge_header = &clock_header,
               .next_list = hour_hand_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 3},
    .value_callback = hour_hand_cb,
    .tip_point = {87, 11},
};

// A null next_list ends the chain, so the second hand is drawn last, on top of the other hands.
constinit NeedleElement second_hand = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::second_hand.hub_x, geo::second_hand.hub_y},
               .gauge_header = &clock_header,
               .next_list = nullptr,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 5},
    .value_callback = second_hand_cb,
    .tip_point = {154, 9},
};

// ---- mouse areas ----

constinit MouseRect clock_mouse[] = {
    mouse::parent(0, 0, 0, 0, 0xA60A),
      mouse::parent(87, 163, 140, 48, 0xA107),
        mouse::event_child(0, 0, 70, 48, 2, mouse::click_events, 0x100FE),
        mouse::event_child(70, 0, 70, 48, 1, mouse::click_events, 0x100FD),
      mouse::end_group(),
      mouse::parent(0, 228, 72, 72),
        mouse::event_child(0, 0, 36, 72, 2, mouse::click_events, 0x10079),
        mouse::event_child(36, 0, 36, 72, 1, mouse::click_events, 0x1007A),
      mouse::end_group(),
      mouse::parent(235, 228, 72, 72),
        mouse::event_child(0, 0, 36, 72, 2, mouse::click_events, 0x1007B),
        mouse::event_child(36, 0, 36, 72, 1, mouse::click_events, 0x1007C),
      mouse::end_group(),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* clock_element_list = &clock_canvas.header;
// A null-terminated list of the variables that no element reads as its source.
ModuleVar* const clock_outside_vars[] = {&minute_var, nullptr};

// Gathers the header, the element list, the mouse areas and the outside variables for
// StandardRoutines.
constexpr GaugeParts clock_parts = {.header = &clock_header,
                                    .element_list = &clock_element_list,
                                    .mouse_list = clock_mouse,
                                    .outside_vars = clock_outside_vars};

constinit GaugeHeader clock_header = gauge_header<StandardRoutines<clock_parts>>(
    "Orvane.Clock", 302, &clock_element_list);

// Exposes the module's linkage, built from clock_header.
constinit ModuleLinkage Linkage = module_linkage(clock_header);
