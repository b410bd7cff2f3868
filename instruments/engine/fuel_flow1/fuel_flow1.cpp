// Engine 1 fuel flow dial: an arrowhead orbiting the rim shows pounds per
// hour; a five-digit readout shows the fuel used in whole pounds.
#include "instruments/engine/dial_template/dial_template.h"
#include "instruments/engine/fuel_flow1/ff1_points.h"

// These are declared ahead so that the constinit records below can take the addresses of objects
// defined later in the file, because the records point at one another and at the header.
extern GaugeHeader fuel_flow1_header;
extern StaticElement dial_face;
extern NeedleElement ff1_needle;
extern StringElement fuel_used_text;

// ---- table and callbacks ----

constinit auto ff1_table = calibration_table(ff1_points);

// This is the arrowhead's value callback. It passes the raw value of variable 138 through
// dial::limit_to_table against ff1_table. The needle element carries that same ff1_table, so both
// use the one set of ff1_points.
double GAUGE_CALL ff1_cb(ModuleVar* var) {
  return dial::limit_to_table(var->value, ff1_table);
}

// Fuel used: the two quantities of variables 292 and 294 less the left
// tank's (304), in pounds, truncated towards zero.
double GAUGE_CALL fuel_used_cb(double value) {
  // The source_vars initializer lists 304 first, so vars[0] is the one subtracted; reordering that
  // initializer changes the sum. For example, 1500 + 1500 - 2000 gives 1000 pounds.
  const ModuleVar* vars = fuel_used_text.source_vars;
  const double used = vars[1].value + vars[2].value - vars[0].value;
  write_whole_number(fuel_used_text.text_buffer, dial::pounds(used));
  // The incoming value goes back unchanged; the callback's real output is the text written into
  // the buffer.
  return value;
}

// ---- element chain, bottom first ----

ElementHeader* const dial_base_next[] = {&dial_face.header, nullptr};
// The chain runs base, face, arrowhead, readout through the next lists, and each element is drawn
// after the one that links to it.
constinit StaticElement dial_base =
    dial::base(&fuel_flow1_header, dial_base_next);

ElementHeader* const dial_face_next[] = {&ff1_needle.header, nullptr};
constinit StaticElement dial_face =
    dial::face(&fuel_flow1_header, dial_face_next);

// Key 1 hides the arrowhead and key 10 freezes it. The key-0 list_end entry must stay last.
constexpr FailureRecord ff1_failures[] = {
    {.failure_key = 1, .failure_action = layout::failure_action::hide, .zero = 0},
    {.failure_key = 10, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0}};

ElementHeader* const ff1_needle_next[] = {&fuel_used_text.header, nullptr};
// The tip lies left of the pivot, matching ff1_needle_bitmap. The table pointer and count both
// come from ff1_table, so they stay in step with ff1_points.
constinit NeedleElement ff1_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x3000,
               .position = {dial::centre_x, dial::centre_y},
               .image_offset = {ff1_needle_bitmap.hub_x, ff1_needle_bitmap.hub_y},
               .gauge_header = &fuel_flow1_header,
               .next_list = ff1_needle_next,
               .failure_list = ff1_failures,
               .draw_flags = dial::needle_draw_flags},
    .source_var = {.var_id = 138},
    .value_callback = ff1_cb,
    .tip_point = {-100, 12},
    .calibration_table = ff1_table.data(),
    .calibration_count = ff1_table.size(),
    .max_degrees_per_tick = 10,
};

// The null next_list ends the chain, so the readout is drawn last, over the arrowhead, in a 105 by
// 36 box at (101, 146).
constinit StringElement fuel_used_text = dial::readout({
    .header = {.position = {101, 146},
               .image_offset = {0, 0},
               .gauge_header = &fuel_flow1_header,
               .next_list = nullptr,
               .draw_flags = layout::draw_flag::readout},
    .source_vars = {{.var_id = 304}, {.var_id = 292}, {.var_id = 294}},
    .text_callback = fuel_used_cb,
    .box_width = 105,
    .box_height = 36,
    .foreground_colour = 0xEBEBEB,
});

// ---- gauge ----

constinit dial::MouseList dial_mouse_list = dial::mouse_list(0xA413);

// The whole chain is reached only through this pointer to its bottom element.
constinit ElementHeader* fuel_flow1_element_list = &dial_base.header;

constexpr GaugeParts fuel_flow1_parts = {
    .header = &fuel_flow1_header,
    .element_list = &fuel_flow1_element_list,
    .mouse_list = dial_mouse_list.data()};

// StandardRoutines works from fuel_flow1_parts, and those parts point back at this header.
constinit GaugeHeader fuel_flow1_header =
    gauge_header<StandardRoutines<fuel_flow1_parts>>(
        "Orvane.FuelFlow1", 302, &fuel_flow1_element_list);

constinit ModuleLinkage Linkage = module_linkage(fuel_flow1_header);
