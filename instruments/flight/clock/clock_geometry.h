// The clock's geometry, shared by its records, its artwork and the tests:
// where the hands turn, where the host writes the readout, and each hand's
// bitmap with the pixel of it that lies on the pivot.
#pragma once
#include "framework/pointer_bitmap.h"

namespace clock_geometry {

inline constexpr int width = 306, height = 302;  // canvas and face bitmaps
inline constexpr int pivot_x = 157, pivot_y = 148;
inline constexpr int readout_x = 87, readout_y = 163;
inline constexpr int readout_width = 140, readout_height = 48;

using Hand = geometry::Pointer;
inline constexpr Hand second_hand{155, 15, 52, 7};
inline constexpr Hand minute_hand{116, 23, 11, 11};
inline constexpr Hand hour_hand{88, 23, 11, 11};

}  // namespace clock_geometry
