// Where things are on the standby airspeed indicator, shared by its records,
// its artwork and its test.
#pragma once

namespace standby_airspeed {

inline constexpr int size = 160;  // the face bitmap is size x size
inline constexpr int pivot_x = 80, pivot_y = 80;

// The face pixels the needle points at for three speeds, in increasing
// order: the calibration table, and where the face draws its marks.
struct ScalePoint {
  int x, y;
  double knots;
};
inline constexpr ScalePoint scale[] = {{38, 122, 0}, {80, 20, 125}, {122, 122, 250}};

// The needle bitmap, pointing right from its hub pixel.
inline constexpr int needle_width = 70, needle_height = 9;
inline constexpr int needle_hub_x = 8, needle_hub_y = 4;

}  // namespace standby_airspeed
