// The points the fuel flow arrowhead is calibrated on, seen from the dial
// centre (151, 151), in pounds per hour: the long marks of the numerals 1 to
// 12 (thousands) and the scale's start at 0.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

// The arrowhead's pivot lies 80 pixels left of its bitmap.
inline constexpr geometry::Pointer ff1_needle_bitmap{28, 25, -80, 12};

inline constexpr dial::ScalePoint ff1_points[] = {
    {235, 230, 0},     {218, 246, 1000},  {169, 269, 2000},
    {113, 266, 3000},  {66, 237, 4000},   {36, 191, 5000},
    {29, 137, 6000},   {49, 85, 7000},    {90, 48, 8000},
    {143, 33, 9000},   {198, 44, 10000},  {242, 79, 11000},
    {256, 104, 12000}};
