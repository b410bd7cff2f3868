// Engine 1 pressure ratio dial: the raw host value, limited to the scale,
// placed on the face by its table. The chain starts at the face itself, so
// the mouse list is installed against the face's size.
#include "instruments/engine/dial_template/dial_template.h"
#include "instruments/engine/press_ratio1/pr1_points.h"

extern GaugeHeader press_ratio1_header;
extern NeedleElement pr1_needle;

// ---- table and callback ----

constinit auto pr1_table = calibration_table(pr1_points);

double GAUGE_CALL pr1_cb(ModuleVar* var) {
  return dial::limit_to_table(var->value, pr1_table);
}

// ---- element chain, bottom first ----

ElementHeader* const dial_face_next[] = {&pr1_needle.header, nullptr};
constinit StaticElement dial_face =
    dial::face(&press_ratio1_header, dial_face_next);

constexpr FailureRecord pr1_failures[] = {
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 2, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};

constinit NeedleElement pr1_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {dial::centre_x, dial::centre_y},
               .image_offset = {pr1_needle_bitmap.hub_x, pr1_needle_bitmap.hub_y},
               .gauge_header = &press_ratio1_header,
               .next_list = nullptr,
               .failure_list = pr1_failures,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 142},
    .value_callback = pr1_cb,
    .tip_point = {111, 8},
    .calibration_table = pr1_table.data(),
    .calibration_count = pr1_table.size(),
    .max_degrees_per_tick = 3,
};

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0);

constinit ElementHeader* press_ratio1_element_list = &dial_face.header;

constexpr GaugeParts press_ratio1_parts = {
    .header = &press_ratio1_header,
    .element_list = &press_ratio1_element_list,
    .mouse_list = dial_mouse_list.data()};

constinit GaugeHeader press_ratio1_header =
    gauge_header<StandardRoutines<press_ratio1_parts>>(
        "Orvane.PressRatio1", 57, &press_ratio1_element_list);

constinit ModuleLinkage Linkage = module_linkage(press_ratio1_header);
