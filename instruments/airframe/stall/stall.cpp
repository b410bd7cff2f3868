// Stall warning light: the red word STALL shows on a black area while the
// host's stall warning variable is anything but zero.
#include "instruments/airframe/warning_light/warning_light.h"

extern GaugeHeader stall_header;
extern IconElement stall_lamp;

// ---- callbacks ----

// Dark only at zero (negative zero included); any other value lights it.
double GAUGE_CALL stall_lamp_cb(ModuleVar* var) {
  return light_picture(var->value != 0.0);
}

// ---- element chain, bottom first ----

ElementHeader* const stall_backdrop_next[] = {&stall_lamp.header, nullptr};
constinit StaticElement stall_backdrop = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &stall_header,
               .next_list = stall_backdrop_next,
               .failure_list = nullptr,
               .draw_flags = layout::draw_flag::black_transparent},
};

constinit IconElement stall_lamp = {
    .header = {.element_type = layout::element::type_icon,
               .resource_id = 0x2000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &stall_header,
               .next_list = nullptr,
               .failure_list = nullptr,
               .draw_flags = light_icon_draw_flags},
    .source_var = {.var_id = 67},
    .value_callback = stall_lamp_cb,
    .picture_count = light_picture_count,
};

// ---- gauge: no mouse areas ----

constinit ElementHeader* stall_element_list = &stall_backdrop.header;

constexpr GaugeParts stall_parts = {.header = &stall_header,
                                    .element_list = &stall_element_list};

constinit GaugeHeader stall_header = gauge_header<StandardRoutines<stall_parts>>(
    "orvane_stall", 100, &stall_element_list);

constinit ModuleLinkage Linkage = module_linkage(stall_header);
