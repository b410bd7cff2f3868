// Engine 1 rotor speed dial: percent RPM on the main pointer, the units
// digit on the 0-to-9 sub-dial.
#include "instruments/engine/dial_template/rotor_speed.h"

// These are declared ahead so that the constinit records below can take the addresses of objects
// defined further down.
extern GaugeHeader n1_eng1_header;
extern StaticElement dial_face;
extern NeedleElement rpm1_needle, rpm1_subdial_needle;

// ---- table and callbacks ----

constinit auto rpm1_table = calibration_table(dial::rotor_speed_marks);

// The main pointer's value is variable 136 passed through dial::rotor_speed_reading with
// rpm1_table. That table is built from the shared dial::rotor_speed_marks, not from a
// dial-specific point list.
double GAUGE_CALL rpm1_cb(ModuleVar* var) {
  return dial::rotor_speed_reading(var->value, rpm1_table);
}

// The sub-dial reuses rpm1_cb's result rather than reading the variable itself. Any change to
// rpm1_cb therefore moves both pointers, and dial::subdial_angle works from the limited reading.
double GAUGE_CALL rpm1_subdial_cb(ModuleVar* var) {
  return dial::subdial_angle(rpm1_cb(var));
}

// ---- element chain, bottom first ----

ElementHeader* const dial_base_next[] = {&dial_face.header, nullptr};
constinit StaticElement dial_base = dial::base(&n1_eng1_header, dial_base_next);

ElementHeader* const dial_face_next[] = {&rpm1_needle.header, nullptr};
constinit StaticElement dial_face = dial::face(&n1_eng1_header, dial_face_next);

// The sub-dial pointer ends the chain, so it is drawn over the main pointer.
ElementHeader* const rpm1_needle_next[] = {&rpm1_subdial_needle.header,
                                           nullptr};
// The main pointer turns about dial::rotor_speed_pivot_x/y, not dial::centre_x/y. Its table
// pointer and count both come from rpm1_table.
constinit NeedleElement rpm1_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {dial::rotor_speed_pivot_x, dial::rotor_speed_pivot_y},
               .image_offset = {dial::rpm1_needle_bitmap.hub_x, dial::rpm1_needle_bitmap.hub_y},
               .gauge_header = &n1_eng1_header,
               .next_list = rpm1_needle_next,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 136},
    .value_callback = rpm1_cb,
    .tip_point = {94, 7},
    .calibration_table = rpm1_table.data(),
    .calibration_count = rpm1_table.size(),
    .max_degrees_per_tick = 8,
};

// Unlike the main pointer, this one carries no calibration table, so its placement rests on what
// rpm1_subdial_cb returns.
constinit NeedleElement rpm1_subdial_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x4000,
               .position = {dial::subdial_centre_x, dial::subdial_centre_y},
               .image_offset = {dial::subdial_needle_bitmap.hub_x, dial::subdial_needle_bitmap.hub_y},
               .gauge_header = &n1_eng1_header,
               .next_list = nullptr,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 136},
    .value_callback = rpm1_subdial_cb,
    .tip_point = {31, 5},
};

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0xA410);

// The element list starts at dial_base, the bottom of the chain.
constinit ElementHeader* n1_eng1_element_list = &dial_base.header;

constexpr GaugeParts n1_eng1_parts = {.header = &n1_eng1_header,
                                      .element_list = &n1_eng1_element_list,
                                      .mouse_list = dial_mouse_list.data()};

// StandardRoutines works from n1_eng1_parts, and those parts point back at this header and element
// list.
constinit GaugeHeader n1_eng1_header =
    gauge_header<StandardRoutines<n1_eng1_parts>>(
        "Orvane.N1Eng1", 83, &n1_eng1_element_list);

// This exports the finished header.
constinit ModuleLinkage Linkage = module_linkage(n1_eng1_header);
