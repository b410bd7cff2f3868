// The points the pressure ratio pointer is calibrated on, seen from its
// pivot (151, 151), in raw host units: 10240 stands for a ratio of 1.0.
// Each 0.2 of ratio takes 30 degrees, except 1.4 to 1.6, which spans 60
// degrees across the heavy bottom mark, and 0 to .8, squeezed into the
// unmarked sector at the upper right.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

inline constexpr geometry::Pointer pr1_needle_bitmap{112, 17, 6, 8};

inline constexpr dial::ScalePoint pr1_points[] = {
    {210, 55, 0},      {246, 94, 8192},   {260, 151, 10240},
    {247, 209, 12288}, {204, 250, 14336}, {91, 250, 16384},
    {50, 209, 18432},  {35, 151, 20480},  {49, 96, 22528},
    {91, 54, 24576},   {142, 39, 26624}};

inline constexpr double pr1_raw_per_ratio = 10240.0;
