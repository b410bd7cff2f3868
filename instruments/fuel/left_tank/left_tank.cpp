// Left tank quantity dial: the left tank's fuel as a percentage of a
// full-scale reference, the sum of three other host fuel quantities, which
// the needle callback looks up itself each time it runs.
#include "instruments/engine/dial_template/dial_template.h"
#include "instruments/fuel/left_tank/left_fuel_points.h"

extern GaugeHeader left_tank_header;
extern StaticElement dial_face;
extern NeedleElement left_fuel_needle;

// ---- module variables, table and callback ----

constinit ModuleVar left_ref_var_a = {.var_id = 292};
constinit ModuleVar left_ref_var_b = {.var_id = 294};
constinit ModuleVar left_ref_var_c = {.var_id = 296};

constinit auto left_fuel_table = calibration_table(left_fuel_points);

// A zero reference gives an infinite percentage for fuel in the tank (shown
// as full) and no number for an empty tank (shown as empty).
double GAUGE_CALL left_fuel_cb(ModuleVar* var) {
  services::lookup_var(&left_ref_var_a);
  services::lookup_var(&left_ref_var_b);
  services::lookup_var(&left_ref_var_c);
  const double reference =
      left_ref_var_a.value + left_ref_var_b.value + left_ref_var_c.value;
  return dial::limit_to_table(var->value / reference * 100.0, left_fuel_table);
}

// ---- element chain, bottom first ----

ElementHeader* const dial_base_next[] = {&dial_face.header, nullptr};
constinit StaticElement dial_base =
    dial::base(&left_tank_header, dial_base_next);

ElementHeader* const dial_face_next[] = {&left_fuel_needle.header, nullptr};
constinit StaticElement dial_face =
    dial::face(&left_tank_header, dial_face_next);

constexpr FailureRecord left_fuel_failures[] = {
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 10, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};

constinit NeedleElement left_fuel_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {dial::centre_x, dial::centre_y},
               .image_offset = {left_fuel_needle_bitmap.hub_x, left_fuel_needle_bitmap.hub_y},
               .gauge_header = &left_tank_header,
               .next_list = nullptr,
               .failure_list = left_fuel_failures,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 304},
    .value_callback = left_fuel_cb,
    .tip_point = {136, 11},
    .calibration_table = left_fuel_table.data(),
    .calibration_count = left_fuel_table.size(),
    .max_degrees_per_tick = 6,
};

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0xA604);

constinit ElementHeader* left_tank_element_list = &dial_base.header;
ModuleVar* const left_tank_outside_vars[] = {
    &left_ref_var_a, &left_ref_var_b, &left_ref_var_c, nullptr};

constexpr GaugeParts left_tank_parts = {
    .header = &left_tank_header,
    .element_list = &left_tank_element_list,
    .mouse_list = dial_mouse_list.data(),
    .outside_vars = left_tank_outside_vars};

constinit GaugeHeader left_tank_header =
    gauge_header<StandardRoutines<left_tank_parts>>(
        "Orvane.LeftTank", 57, &left_tank_element_list);

constinit ModuleLinkage Linkage = module_linkage(left_tank_header);
