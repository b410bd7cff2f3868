// The points the exhaust temperature pointer is calibrated on, seen from its
// pivot (149, 151), in raw host units: 1905 apart, 15240 standing for
// 900 degrees Celsius at the top of the face.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

inline constexpr int egt2_pivot_x = 149, egt2_pivot_y = 151;
inline constexpr geometry::Pointer egt2_needle_bitmap{125, 26, 22, 12};

inline constexpr dial::ScalePoint egt2_points[] = {
    {238, 221, 0},    {210, 248, 1905},  {192, 257, 3810},
    {149, 265, 5715}, {83, 243, 7620},   {41, 187, 9525},
    {41, 116, 11430}, {83, 60, 13335},   {149, 39, 15240}};

// Raw units per hundred degrees Celsius, the step of the face's numerals.
inline constexpr double egt2_raw_per_hundred_celsius = 15240.0 / 9.0;
