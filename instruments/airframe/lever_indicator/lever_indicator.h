// The lever indicator design shared by the flap lever and speedbrake lever
// gauges (header version 800): a black backdrop with one picture of the
// lever that slides down as the lever moves. Each module declares its own
// records; the callbacks and the element drawing flags are common.
#pragma once
#include "gauge_framework.h"

// Both elements of a lever indicator are drawn with these flags.
inline constexpr uint32_t lever_draw_flags = 0x4083;

// Slider callbacks: the element's own axis values, passed on unchanged.
double GAUGE_CALL lever_x_cb(ElementHeader* element);
double GAUGE_CALL lever_y_cb(ElementHeader* element);

// The gauge callback: the gauge gives no service number a meaning.
void GAUGE_CALL lever_gauge_cb(uint32_t header, uint32_t service,
                               uint32_t extra);
