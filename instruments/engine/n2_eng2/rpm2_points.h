// The points the engine 2 pointer is calibrated on, seen from its pivot
// (151, 151): the face's 0, 50 and 100 marks and the scale's end at 110,
// just past the orange 107 mark.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

inline constexpr geometry::Pointer rpm2_needle_bitmap{125, 47, 23, 23};
// Where this dial's sub-dial pointer turns: a pixel left of and two above
// the shared face's sub-dial centre.
inline constexpr int rpm2_subdial_pivot_x = 98, rpm2_subdial_pivot_y = 105;

inline constexpr dial::ScalePoint rpm2_points[] = {
    {146, 34, 0}, {234, 235, 50}, {33, 183, 100}, {28, 150, 110}};
