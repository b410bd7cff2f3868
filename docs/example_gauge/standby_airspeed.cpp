// Standby airspeed indicator: one needle over a 0 to 250 knot face. The
// example of docs/ADDING_A_GAUGE.md: records, one callback, the standard
// routines.
#include "framework/gauge_framework.h"
#include "docs/example_gauge/standby_airspeed_geometry.h"

namespace geo = standby_airspeed;

// Declared ahead because the records below point at them before their definitions: the face's next
// list names the needle, both elements name the gauge header, and the header is built from the
// element list near the end.
extern GaugeHeader standby_header;
extern NeedleElement standby_needle;

// ---- table and callback ----

constinit NonlinearityPoint standby_table[] = {
    {.x = geo::scale[0].x, .y = geo::scale[0].y, .value = geo::scale[0].knots, .degrees = 0},
    {.x = geo::scale[1].x, .y = geo::scale[1].y, .value = geo::scale[1].knots, .degrees = 0},
    {.x = geo::scale[2].x, .y = geo::scale[2].y, .value = geo::scale[2].knots, .degrees = 0},
};

// The needle rests on the scale's ends beyond them, and on 0 for a value
// that is not a number.
double GAUGE_CALL standby_needle_cb(ModuleVar* var) {
  const double knots = var->value;
  if (knots > geo::scale[2].knots) return geo::scale[2].knots;
  // The upper clamp is tested first. A NaN fails both comparisons, so it passes the first test and
  // is caught here along with negatives. Examples: 300 gives 250, -5 gives 0, NaN gives 0, 100
  // stays 100.
  if (!(knots >= 0)) return 0;
  return knots;
}

// ---- element chain, bottom first ----

ElementHeader* const standby_face_next[] = {&standby_needle.header, nullptr};
// next_list is a null-terminated array, so the needle is chained after the face and drawn above
// it.
constinit StaticElement standby_face = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &standby_header,
               .next_list = standby_face_next,
               .draw_flags = layout::draw_flag::face},
};

// position is the face pivot (80, 80) and image_offset is the hub pixel (8, 4) of the needle
// bitmap, so the hub lands on the pivot. tip_point (69, 4) is the bitmap's last column on the hub
// row. calibration_count must equal the three entries of standby_table, and the callback's value
// is what gets looked up in it.
constinit NeedleElement standby_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x2000,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::needle_hub_x, geo::needle_hub_y},
               .gauge_header = &standby_header,
               .next_list = nullptr,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 61},  // indicated_airspeed, knots
    .value_callback = standby_needle_cb,
    .tip_point = {geo::needle_width - 1, geo::needle_hub_y},
    .calibration_table = standby_table,
    .calibration_count = 3,
    .max_degrees_per_tick = 8,
};

// ---- gauge ----

constinit MouseRect standby_mouse[] = {
    mouse::parent(0, 0, 0, 0, 0xA500),
    mouse::end_group(),
    mouse::list_end(),
};

// The head of the chain, the face, the element at the bottom; the header and the parts both take
// its address.
constinit ElementHeader* standby_element_list = &standby_face.header;

constexpr GaugeParts standby_parts = {.header = &standby_header,
                                      .element_list = &standby_element_list,
                                      .mouse_list = standby_mouse};

// The routines come from StandardRoutines instantiated with standby_parts, which points back at
// this header; the forward declaration above allows that cycle.
constinit GaugeHeader standby_header = gauge_header<StandardRoutines<standby_parts>>(
    "Example.StandbyAirspeed", 40, &standby_element_list);

// Uses the GaugeHeader overload, so module_version is 0.
constinit ModuleLinkage Linkage = module_linkage(standby_header);
