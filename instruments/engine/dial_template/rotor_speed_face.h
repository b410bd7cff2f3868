// The percent-RPM face shared by both rotor speed dials: where its long
// marks stand, seen from the engine 1 pointer's pivot (148, 151). The engine 1
// pointer is calibrated on every one of them; the engine 2 pointer on a few.
#pragma once
#include "instruments/engine/dial_template/scale_point.h"

namespace dial {

inline constexpr int rotor_speed_pivot_x = 148;
inline constexpr int rotor_speed_pivot_y = 151;

// Percent marks 0 to 100 every 10, then the orange limit mark at 107.
inline constexpr ScalePoint rotor_speed_marks[] = {
    {146, 34, 0},   {201, 44, 10},  {244, 79, 20},  {266, 130, 30},
    {263, 187, 40}, {235, 235, 50}, {187, 264, 60}, {131, 269, 70},
    {80, 250, 80},  {42, 209, 90},  {33, 183, 100}, {30, 159, 107},
};

// The engine 1 pointer's bitmap.
inline constexpr geometry::Pointer rpm1_needle_bitmap{94, 15, 14, 7};

// The 0-to-9 sub-dial in the upper left quarter, and its pointer's bitmap.
inline constexpr int subdial_centre_x = 99;
inline constexpr int subdial_centre_y = 107;
inline constexpr geometry::Pointer subdial_needle_bitmap{32, 11, 14, 4};

// Where numeral k of the sub-dial stands: 0 at the bottom, clockwise, 36
// degrees apart (degrees clockwise from pointing right).
constexpr double subdial_degrees(double reading) { return 90.0 + 36.0 * reading; }

}  // namespace dial
