// Engine 2 rotor speed dial: the engine 1 dial's twin, on a coarser table
// with a higher limit and a heavier pointer.
#include "instruments/engine/dial_template/rotor_speed.h"
#include "instruments/engine/n2_eng2/rpm2_points.h"

// These are declared ahead so that the constinit records below can take the addresses of objects
// defined further down.
extern GaugeHeader n2_eng2_header;
extern StaticElement dial_face;
extern NeedleElement rpm2_needle, rpm2_subdial_needle;

// ---- table and callbacks ----

constinit auto rpm2_table = calibration_table(rpm2_points);

// This reads variable 170 through the same dial::rotor_speed_reading as engine 1, but uses
// rpm2_table. That table has only four points, 0, 50, 100 and 110, from rpm2_points.
double GAUGE_CALL rpm2_cb(ModuleVar* var) {
  return dial::rotor_speed_reading(var->value, rpm2_table);
}

// The sub-dial follows the main reading, so both pointers move together whenever rpm2_cb changes.
double GAUGE_CALL rpm2_subdial_cb(ModuleVar* var) {
  return dial::subdial_angle(rpm2_cb(var));
}

// ---- element chain, bottom first ----

ElementHeader* const dial_base_next[] = {&dial_face.header, nullptr};
constinit StaticElement dial_base = dial::base(&n2_eng2_header, dial_base_next);

// The face links to the main pointer, and the main pointer links to the sub-dial pointer, which is
// drawn last.
ElementHeader* const dial_face_next[] = {&rpm2_needle.header, nullptr};
constinit StaticElement dial_face = dial::face(&n2_eng2_header, dial_face_next);

ElementHeader* const rpm2_needle_next[] = {&rpm2_subdial_needle.header,
                                           nullptr};
// This pointer turns about dial::centre_x/y, which is the pivot rpm2_points is measured from.
// Resource 0x4000 goes to the main pointer here, the reverse of the engine 1 dial.
constinit NeedleElement rpm2_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x4000,
               .position = {dial::centre_x, dial::centre_y},
               .image_offset = {rpm2_needle_bitmap.hub_x, rpm2_needle_bitmap.hub_y},
               .gauge_header = &n2_eng2_header,
               .next_list = rpm2_needle_next,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 170},
    .value_callback = rpm2_cb,
    .tip_point = {123, 24},
    .calibration_table = rpm2_table.data(),
    .calibration_count = rpm2_table.size(),
    .max_degrees_per_tick = 6,
};

// The pivot comes from rpm2_points.h rather than from dial::subdial_centre_x/y. There is no
// calibration table, so placement rests on rpm2_subdial_cb.
constinit NeedleElement rpm2_subdial_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {rpm2_subdial_pivot_x, rpm2_subdial_pivot_y},
               .image_offset = {dial::subdial_needle_bitmap.hub_x, dial::subdial_needle_bitmap.hub_y},
               .gauge_header = &n2_eng2_header,
               .next_list = nullptr,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 170},
    .value_callback = rpm2_subdial_cb,
    .tip_point = {31, 5},
};

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0xA412);

// The element list starts at dial_base, the bottom of the chain.
constinit ElementHeader* n2_eng2_element_list = &dial_base.header;

constexpr GaugeParts n2_eng2_parts = {.header = &n2_eng2_header,
                                      .element_list = &n2_eng2_element_list,
                                      .mouse_list = dial_mouse_list.data()};

// StandardRoutines works from n2_eng2_parts, which point back at this header.
constinit GaugeHeader n2_eng2_header =
    gauge_header<StandardRoutines<n2_eng2_parts>>(
        "Orvane.N2Eng2", 302, &n2_eng2_element_list);

// This exports the finished header.
constinit ModuleLinkage Linkage = module_linkage(n2_eng2_header);
