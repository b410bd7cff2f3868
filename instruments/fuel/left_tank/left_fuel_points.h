// The points the left tank pointer is calibrated on, seen from the dial
// centre (151, 151), in percent of the full-scale reference: 60 degrees per
// 20 percent (the last step 58), the numerals 0 to 10 (thousands) on them.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

inline constexpr geometry::Pointer left_fuel_needle_bitmap{113, 23, 14, 11};

inline constexpr dial::ScalePoint left_fuel_points[] = {
    {95, 249, 0},  {38, 152, 20},  {93, 54, 40},
    {207, 54, 60}, {264, 151, 80}, {212, 247, 100}};
