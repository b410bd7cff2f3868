// Total fuel quantity indicator: a five-digit readout of three host fuel
// quantities in whole pounds, on the dial template without a needle. The
// update routine refreshes the quantities before the elements are updated,
// so the readout changes in the same frame as the host's values.
#include "instruments/engine/dial_template/dial_template.h"

extern GaugeHeader total_fuel_header;
extern StaticElement dial_face;
extern StringElement total_fuel_text;

// ---- module variables and callback ----

constinit ModuleVar total_tank_var_a = {.var_id = 304};
constinit ModuleVar total_tank_var_b = {.var_id = 303};
constinit ModuleVar total_tank_var_c = {.var_id = 305};

double GAUGE_CALL total_fuel_cb(double) {
  const double total = dial::pounds(
      total_tank_var_a.value + total_tank_var_b.value + total_tank_var_c.value);
  write_whole_number(total_fuel_text.text_buffer, total);
  return total;
}

// ---- element chain, bottom first ----

ElementHeader* const dial_base_next[] = {&dial_face.header, nullptr};
constinit StaticElement dial_base =
    dial::base(&total_fuel_header, dial_base_next);

ElementHeader* const dial_face_next[] = {&total_fuel_text.header, nullptr};
constinit StaticElement dial_face =
    dial::face(&total_fuel_header, dial_face_next);

constexpr FailureRecord total_fuel_failures[] = {
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};

constinit StringElement total_fuel_text = dial::readout({
    .header = {.position = {82, 147},
               .image_offset = {0, 0},
               .gauge_header = &total_fuel_header,
               .next_list = nullptr,
               .failure_list = total_fuel_failures,
               .draw_flags = layout::draw_flag::pass_4},
    .source_vars = {{.var_id = 0}, {.var_id = 0}, {.var_id = 0}},
    .text_callback = total_fuel_cb,
    .box_width = 128,
    .box_height = 40,
    .foreground_colour = 0xFFFFFF,
});

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0);

constinit ElementHeader* total_fuel_element_list = &dial_base.header;
ModuleVar* const total_fuel_outside_vars[] = {
    &total_tank_var_a, &total_tank_var_b, &total_tank_var_c, nullptr};

constexpr GaugeParts total_fuel_parts = {
    .header = &total_fuel_header,
    .element_list = &total_fuel_element_list,
    .mouse_list = dial_mouse_list.data(),
    .outside_vars = total_fuel_outside_vars};

// The standard routines, with the quantities refreshed before the update.
struct TotalFuelRoutines : StandardRoutines<total_fuel_parts> {
  static void GAUGE_CALL update() {
    services::lookup_var(&total_tank_var_a);
    services::lookup_var(&total_tank_var_b);
    services::lookup_var(&total_tank_var_c);
    services::element_list_update(root());
  }
};

constinit GaugeHeader total_fuel_header = gauge_header<TotalFuelRoutines>(
    "Orvane.TotalFuel", 302, &total_fuel_element_list);

constinit ModuleLinkage Linkage = module_linkage(total_fuel_header);
