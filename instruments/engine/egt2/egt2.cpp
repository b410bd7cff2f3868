// Engine 2 exhaust gas temperature dial: the raw host value, limited to the
// scale, placed on the face by its table alone.
#include "instruments/engine/dial_template/dial_template.h"
#include "instruments/engine/egt2/egt2_points.h"

// These are declared ahead because the next lists and headers below point at records defined
// further down.
extern GaugeHeader egt2_header;
extern StaticElement dial_face;
extern NeedleElement egt2_needle;

// ---- table and callback ----

constinit auto egt2_table = calibration_table(egt2_points);

// The raw host value is kept to 0 through 15240 (the last table value). Anything below 0, or not a
// number, rests on 0.
double GAUGE_CALL egt2_cb(ModuleVar* var) {
  return dial::limit_to_table(var->value, egt2_table);
}

// ---- element chain, bottom first ----

ElementHeader* const dial_base_next[] = {&dial_face.header, nullptr};
// The chain runs bottom first: base, then face, then needle. Each next list ends with a nullptr.
constinit StaticElement dial_base = dial::base(&egt2_header, dial_base_next);

ElementHeader* const dial_face_next[] = {&egt2_needle.header, nullptr};
constinit StaticElement dial_face = dial::face(&egt2_header, dial_face_next);

// Failure keys 1 and 2 each hide the needle. The list_end entry closes the list.
constexpr FailureRecord egt2_failures[] = {
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 2, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};

constinit NeedleElement egt2_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {egt2_pivot_x, egt2_pivot_y},
               .image_offset = {egt2_needle_bitmap.hub_x, egt2_needle_bitmap.hub_y},
               .gauge_header = &egt2_header,
               .next_list = nullptr,
               .failure_list = egt2_failures,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 179},
    .value_callback = egt2_cb,
    .tip_point = {120, 12},
    .calibration_table = egt2_table.data(),
    .calibration_count = egt2_table.size(),
    .max_degrees_per_tick = 1,
};

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0xA411);

// Drawing starts from dial_base and follows the chain through the next lists.
constinit ElementHeader* egt2_element_list = &dial_base.header;

constexpr GaugeParts egt2_parts = {.header = &egt2_header,
                                   .element_list = &egt2_element_list,
                                   .mouse_list = dial_mouse_list.data()};

constinit GaugeHeader egt2_header = gauge_header<StandardRoutines<egt2_parts>>(
    "Orvane.EGT2", 57, &egt2_element_list);

constinit ModuleLinkage Linkage = module_linkage(egt2_header);
