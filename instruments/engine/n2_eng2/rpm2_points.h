// The points the engine 2 pointer is calibrated on, seen from its pivot
// (151, 151): the face's 0, 50 and 100 marks and the scale's end at 110,
// just past the orange 107 mark.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

inline constexpr dial::ScalePoint rpm2_points[] = {
    {146, 34, 0}, {234, 235, 50}, {33, 183, 100}, {28, 150, 110}};
