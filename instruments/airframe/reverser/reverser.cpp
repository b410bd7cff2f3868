// Thrust reverser light: the REVERSE THRUST and REVERSE UNLOCK lamps light
// together while the host's reverser variable is below zero.
#include "instruments/airframe/warning_light/warning_light.h"

extern GaugeHeader reverser_header;
extern IconElement reverser_lamps;

// ---- callbacks ----

// Lit only below zero; zero itself and anything not a number stay dark.
double GAUGE_CALL reverser_lamps_cb(ModuleVar* var) {
  return light_picture(var->value < 0.0);
}

// ---- element chain, bottom first ----

ElementHeader* const reverser_panel_next[] = {&reverser_lamps.header, nullptr};
constinit StaticElement reverser_panel = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &reverser_header,
               .next_list = reverser_panel_next,
               .failure_list = nullptr,
               .draw_flags = layout::draw_flag::black_transparent},
};

constinit IconElement reverser_lamps = {
    .header = {.element_type = layout::element::type_icon,
               .resource_id = 0x2000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &reverser_header,
               .next_list = nullptr,
               .failure_list = nullptr,
               .draw_flags = light_icon_draw_flags},
    .source_var = {.var_id = 128},
    .value_callback = reverser_lamps_cb,
    .picture_count = light_picture_count,
};

// ---- gauge: no mouse areas ----

constinit ElementHeader* reverser_element_list = &reverser_panel.header;

constexpr GaugeParts reverser_parts = {.header = &reverser_header,
                                       .element_list = &reverser_element_list};

constinit GaugeHeader reverser_header =
    gauge_header<StandardRoutines<reverser_parts>>(
        "orvane_reverser", 100, &reverser_element_list);

constinit ModuleLinkage Linkage = module_linkage(reverser_header);
