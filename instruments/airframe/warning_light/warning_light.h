// The warning light design shared by the thrust reverser and stall lights:
// a fixed picture of the unlit light, and over it a two-state icon whose
// picture 0 is all black (nothing drawn) and whose picture 1 (id + 3) is
// the lit light at the same pixels. The lights differ only in their rule.
#pragma once
#include "framework/gauge_framework.h"

inline constexpr int32_t light_picture_count = 2;
inline constexpr uint32_t light_icon_draw_flags = layout::draw_flag::indicator;

// The icon's picture for a light that is (or is not) lit.
constexpr double light_picture(bool lit) { return lit ? 1.0 : 0.0; }
