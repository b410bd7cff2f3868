// Horizontal situation indicator: compass card turned by the heading, heading
// bug, course pointer disc, course deviation bar, TO/FROM arrows, NAV flag,
// and a glideslope pointer with its warning flag. Two corner knobs send the
// course and heading-bug events.
#include "framework/gauge_framework.h"
#include "instruments/flight/hsi/hsi_geometry.h"

namespace geo = hsi_geometry;

// Declared here because every element header points back to the gauge header, which can only be
// built after the routines and element list exist.
extern GaugeHeader hsi_header;
// The element records are declared ahead because each next_list array names the element drawn
// after it, and most of those are defined further down.
extern SpriteElement compass_card, deviation_bar;
extern NeedleElement heading_bug_needle, course_pointer_needle,
    nav_flag_needle, to_arrow_needle, from_arrow_needle;
extern SliderElement glideslope_pointer;
extern IconElement glideslope_flag;

// ---- variables outside the elements ----

constinit ModuleVar heading_var = {.var_id = 81};
// These four records belong to no element, so nothing fills them while the elements update; their
// values change only through the lookup_var calls in HsiRoutines::update.
constinit ModuleVar nav_signal_var = {.var_id = 49};
constinit ModuleVar glideslope_signal_var = {.var_id = 44};
constinit ModuleVar to_from_var = {.var_id = 43};

// The host delivers the TO/FROM indication as an integer in the low word of
// the value field.
static int32_t to_from_indication() {
  int32_t indication;
  // The copy takes just the first sizeof(int32_t) bytes of value and avoids reading the field
  // through a pointer of another type.
  __builtin_memcpy(&indication, &to_from_var.value, sizeof indication);
  return indication;
}

// Any other indication falls to the last branch of show_navigation_indication, which hides both
// arrows.
constexpr int32_t indication_to = 1;
constexpr int32_t indication_from = 2;

// ---- callbacks ----

// Angle of a bearing relative to the aircraft heading, as a needle angle:
// the bearing minus the heading, brought into [0, 360), minus the offset
// that turns "straight ahead" into the needle's "up" (-90). heading_var holds
// what the previous update read: the callbacks run before this update's
// lookup.
static double relative_angle(double bearing, double offset) {
  // When bearing equals heading neither branch runs and the difference stays 0, so the needle sits
  // at -offset.
  const double heading = heading_var.value;
  double difference = 0.0;
  if (bearing > heading)
    difference = bearing - heading;
  else if (bearing < heading)
    difference = bearing - heading + 360.0;
  // Example: bearing 30, heading 350 gives 30 - 350 + 360 = 40, and with offset 90 the needle
  // angle is -50; bearing 100, heading 10 gives 90 - 90 = 0.
  return difference - offset;
}

constexpr double ahead_is_up = 90.0;
// With a bearing equal to the heading this yields -270, which is a half turn from the -90 that
// ahead_is_up gives.
constexpr double ahead_is_down = 270.0;

double GAUGE_CALL heading_bug_cb(ModuleVar* var) {
  return relative_angle(var->value, ahead_is_up);
}

// The course pointer, NAV flag, TO arrow and deviation bar all read record 45 and use the same
// offset, so they turn together about the pivot.
double GAUGE_CALL course_pointer_cb(ModuleVar* var) {
  return relative_angle(var->value, ahead_is_up);
}

double GAUGE_CALL nav_flag_cb(ModuleVar* var) {
  return relative_angle(var->value, ahead_is_up);
}

double GAUGE_CALL to_arrow_cb(ModuleVar* var) {
  return relative_angle(var->value, ahead_is_up);
}

// The FROM arrow points back along the course.
double GAUGE_CALL from_arrow_cb(ModuleVar* var) {
  return relative_angle(var->value, ahead_is_down);
}

// The bar sprite turns counterclockwise; its rotation scale of -1 makes it
// follow the course pointer.
double GAUGE_CALL deviation_bar_cb(ModuleVar* var) {
  return relative_angle(var->value, ahead_is_up);
}

// Just past the outer dots; the record is left as the host wrote it.
double GAUGE_CALL glideslope_pointer_cb(ModuleVar* var) {
  // Only the returned value is limited; var->value keeps whatever the host wrote.
  return limited(var->value, -120.0, 120.0);
}

// ---- failures ----

constexpr FailureRecord hsi_failures[] = {
    {.failure_key = 11, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 4, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 2, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0},
};

// ---- element chain, bottom first ----

ElementHeader* const hsi_face_next[] = {&compass_card.header, nullptr};
// Root of the drawing chain: each element's next_list is a nullptr-terminated array naming the
// element drawn above it, so following them gives the draw order. Only the face and the compass
// card carry hsi_failures, whose entries freeze them and whose list_end entry ends the list.
constinit StaticElement hsi_face = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &hsi_header,
               .next_list = hsi_face_next,
               .failure_list = hsi_failures,
               .draw_flags = layout::draw_flag::root_face},
};

ElementHeader* const compass_card_next[] = {&heading_bug_needle.header,
                                            nullptr};
// The card has no callback: it turns by record 81, the same record heading_var reads, at scale 1,
// about image_offset (the card centre), drawn through the window whose top-left is position.
constinit SpriteElement compass_card = {
    .header = {.element_type = layout::element::type_sprite,
               .resource_id = 0x2300,
               .position = {geo::card_window_x, geo::card_window_y},
               .image_offset = {geo::card_x, geo::card_y},
               .gauge_header = &hsi_header,
               .next_list = compass_card_next,
               .failure_list = hsi_failures,
               .draw_flags = layout::draw_flag::pass_4},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = 0},
    .y_callback = nullptr,
    .y_scale = 0.0,
    .rotation_var = {.var_id = 81},
    .rotation_callback = nullptr,
    .rotation_scale = 1.0,
    .texture_scale = {0.98f, 0.98f},
    .texture_centre = {92, 92},
};

ElementHeader* const heading_bug_needle_next[] = {
    &course_pointer_needle.header, nullptr};
// The heading bug turns with the card's heading but points at record 107, so it stays on the
// card's marking for that bearing.
constinit NeedleElement heading_bug_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x2000,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::heading_bug.hub_x, geo::heading_bug.hub_y},
               .gauge_header = &hsi_header,
               .next_list = heading_bug_needle_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 107},
    .value_callback = heading_bug_cb,
    .tip_point = {22, 11},
};

ElementHeader* const course_pointer_needle_next[] = {&nav_flag_needle.header,
                                                     nullptr};
constinit NeedleElement course_pointer_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x2100,
               // a pixel left of the other needles' pivot
               .position = {geo::pivot_x - 1, geo::pivot_y},
               .image_offset = {geo::course_disc.hub_x, geo::course_disc.hub_y},
               .gauge_header = &hsi_header,
               .next_list = course_pointer_needle_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 45},
    .value_callback = course_pointer_cb,
    .tip_point = {216, 88},
};

ElementHeader* const nav_flag_needle_next[] = {&to_arrow_needle.header,
                                               nullptr};
constinit NeedleElement nav_flag_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x2400,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::nav_flag.hub_x, geo::nav_flag.hub_y},
               .gauge_header = &hsi_header,
               .next_list = nav_flag_needle_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 45},
    .value_callback = nav_flag_cb,
    .tip_point = {40, -8},
};

ElementHeader* const to_arrow_needle_next[] = {&from_arrow_needle.header,
                                               nullptr};
// The TO and FROM arrows share bitmap 0x2700, hub and tip; only their callbacks differ, by the
// 180-degree gap between the two offsets, so one bitmap shows both directions.
constinit NeedleElement to_arrow_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x2700,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::to_from_arrow.hub_x, geo::to_from_arrow.hub_y},
               .gauge_header = &hsi_header,
               .next_list = to_arrow_needle_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 45},
    .value_callback = to_arrow_cb,
    .tip_point = {14, 11},
};

ElementHeader* const from_arrow_needle_next[] = {&deviation_bar.header,
                                                 nullptr};
constinit NeedleElement from_arrow_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x2700,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::to_from_arrow.hub_x, geo::to_from_arrow.hub_y},
               .gauge_header = &hsi_header,
               .next_list = from_arrow_needle_next,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 45},
    .value_callback = from_arrow_cb,
    .tip_point = {14, 11},
};

ElementHeader* const deviation_bar_next[] = {&glideslope_pointer.header,
                                             nullptr};
// The bar slides by record 40 through y_scale and turns with record 45 through its callback; it is
// placed in the deviation window but turns about the pivot, like the needles.
constinit SpriteElement deviation_bar = {
    .header = {.element_type = layout::element::type_sprite,
               .resource_id = 0x2200,
               .position = {geo::deviation_window_x, geo::deviation_window_y},
               .image_offset = {geo::pivot_x, geo::pivot_y},
               .gauge_header = &hsi_header,
               .next_list = deviation_bar_next,
               .draw_flags = layout::draw_flag::indicator},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = 40},
    .y_callback = nullptr,
    .y_scale = -0.632813,
    .rotation_var = {.var_id = 45},
    .rotation_callback = deviation_bar_cb,
    .rotation_scale = -1.0,
    .texture_scale = {1.5f, 1.5f},
    .texture_centre = {108, 108},
};

ElementHeader* const glideslope_pointer_next[] = {&glideslope_flag.header,
                                                  nullptr};
// Only the y channel has a record, so the pointer moves up and down from its rest position and
// never sideways.
constinit SliderElement glideslope_pointer = {
    .header = {.element_type = layout::element::type_slider,
               .resource_id = 0x2500,
               .position = {geo::glideslope_pointer_x, geo::glideslope_pointer_y},
               .image_offset = {0, 0},
               .gauge_header = &hsi_header,
               .next_list = glideslope_pointer_next,
               .draw_flags = layout::draw_flag::indicator},
    .x_var = {.var_id = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_var = {.var_id = 41},
    .y_callback = glideslope_pointer_cb,
    .y_scale = 0.5,
};

// Last element of the chain; it has no record of its own and one picture, so only update() decides
// whether it is seen.
constinit IconElement glideslope_flag = {
    .header = {.element_type = layout::element::type_icon,
               .resource_id = 0x2600,
               .position = {geo::glideslope_flag_x, geo::glideslope_flag_y},
               .image_offset = {0, 0},
               .gauge_header = &hsi_header,
               .next_list = nullptr,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 0},
    .value_callback = nullptr,
    .picture_count = 1,
};

// ---- mouse areas: course knob lower left, heading knob lower right ----

constexpr MouseRect lower_half(geo::Knob knob, uint32_t event) {
  // Left click area: it starts at the knob's x and spans knob_half_width. For the course knob that
  // is x 0 to 32; for the heading knob, 278 to 310.
  return mouse::event_child(knob.x, knob.y, geo::knob_half_width, geo::knob_height, 2,
                            mouse::click_events_repeat, event);
}
constexpr MouseRect raise_half(geo::Knob knob, uint32_t event) {
  // Right click area: it starts one pixel past the left one's end. For the course knob that is 0 +
  // 33 + 1 = 34, leaving pixel 33 between the halves; for the heading knob it is 312 to 344,
  // inside the face's 354 width.
  return mouse::event_child(knob.x + geo::knob_half_width + 1, knob.y, geo::knob_half_width,
                            geo::knob_height, 1, mouse::click_events_repeat, event);
}

// The parent entry opens the group, the four knob halves follow as its children, end_group closes
// it and list_end ends the list; each child sends its event with click repeat.
constinit MouseRect hsi_mouse[] = {
    mouse::parent(0, 0, 0, 0, 0xA610),
      lower_half(geo::course_knob, 0x1007E),
      raise_half(geo::course_knob, 0x1007F),
      lower_half(geo::heading_knob, 0x10158),
      raise_half(geo::heading_knob, 0x10157),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* hsi_element_list = &hsi_face.header;
// The list is nullptr-terminated; these are the records the update looks up after the elements.
ModuleVar* const hsi_outside_vars[] = {&heading_var, &nav_signal_var,
                                       &glideslope_signal_var, &to_from_var,
                                       nullptr};

constexpr GaugeParts hsi_parts = {.header = &hsi_header,
                                  .element_list = &hsi_element_list,
                                  .mouse_list = hsi_mouse,
                                  .outside_vars = hsi_outside_vars};

// Takes the standard gauge routines for hsi_parts and replaces only update.
struct HsiRoutines : StandardRoutines<hsi_parts> {
  // After the elements are updated: refresh the outside records, then show
  // at most one of NAV flag, TO arrow and FROM arrow, and the glideslope
  // flag while there is no glideslope signal.
  static void GAUGE_CALL update() {
    // Elements update first, so the callbacks see the heading_var left by the previous update.
    // Moving the lookup above this call would change which heading the needles use.
    services::element_list_update(root());
    services::lookup_var(&heading_var);
    services::lookup_var(&to_from_var);
    // Both the TO/FROM record and the NAV signal must be fresh before show_navigation_indication
    // reads them.
    services::lookup_var(&nav_signal_var);
    show_navigation_indication();
    services::lookup_var(&glideslope_signal_var);
    // Any nonzero signal, negative included, hides the flag; for the NAV signal, by contrast, a
    // negative value hides the NAV flag and both arrows.
    set_element_hidden(glideslope_flag.header,
                       glideslope_signal_var.value != 0.0);
  }

  // A zero signal shows only the NAV flag, and a negative signal hides all three. A positive
  // signal picks the arrow from the TO/FROM record. Example: signal 1 with indication 2 shows only
  // the FROM arrow.
  static void show_navigation_indication() {
    const double signal = nav_signal_var.value;
    if (signal == 0.0) {
      show_element(nav_flag_needle.header);
      hide_element(to_arrow_needle.header);
      hide_element(from_arrow_needle.header);
    } else if (signal < 0.0) {
      hide_element(nav_flag_needle.header);
      hide_element(to_arrow_needle.header);
      hide_element(from_arrow_needle.header);
    } else if (to_from_indication() == indication_to) {
      show_element(to_arrow_needle.header);
      hide_element(nav_flag_needle.header);
      hide_element(from_arrow_needle.header);
    } else if (to_from_indication() == indication_from) {
      show_element(from_arrow_needle.header);
      hide_element(nav_flag_needle.header);
      hide_element(to_arrow_needle.header);
    } else {
      // Neither TO nor FROM: no arrow; the NAV flag stays as it was.
      hide_element(to_arrow_needle.header);
      hide_element(from_arrow_needle.header);
    }
  }
};

// The header ties HsiRoutines to the element list; the elements' gauge_header fields point at this
// object.
constinit GaugeHeader hsi_header = gauge_header<HsiRoutines>(
    "TK_ORVANE_HSI", 89, &hsi_element_list);

// Exports the HSI's header through the module linkage under the name Linkage, which the code keeps
// as it stands.
constinit ModuleLinkage Linkage = module_linkage(hsi_header);
