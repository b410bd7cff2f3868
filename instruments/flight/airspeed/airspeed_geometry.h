// The airspeed indicator's geometry, shared by its records, its artwork and
// the tests: the pivot and the speed marks the needles aim at, each needle's
// bitmap with the pixel of it placed on the pivot, the Mach drums' windows
// and the two halves of the bug knob that are its click areas.
#pragma once
#include "framework/pointer_bitmap.h"

namespace airspeed_geometry {

inline constexpr int width = 272, height = 271;  // the face bitmap
inline constexpr int pivot_x = 134, pivot_y = 136;

// The face pixel a needle tip aims at for a speed; the needles' calibration
// table and the face's long marks are these points.
struct SpeedMark {
  int x, y;
  int value;  // knots
};
inline constexpr SpeedMark speed_marks[] = {
    {162, 23, 40},   {180, 30, 60},   {204, 44, 80},   {229, 68, 100},
    {247, 106, 120}, {251, 151, 140}, {232, 197, 160}, {193, 231, 180},
    {143, 246, 200}, {45, 207, 250},  {15, 126, 300},  {49, 52, 350},
    {115, 18, 400},
};

inline constexpr geometry::Pointer main_needle{153, 23, 47, 11};
inline constexpr geometry::Pointer limit_needle{120, 9, 0, 5};
inline constexpr geometry::Pointer bug_needle{121, 17, 0, 7};

// A Mach drum: its strip seen through a window whose top-left is (x, y) on
// the face.
struct Drum {
  int x, y;
  int window_width, window_height;
  int strip_width, strip_height;
  int max_value;  // the strip's last whole value
};
inline constexpr Drum tenths_drum{109, 78, 25, 28, 25, 320, 9};
inline constexpr Drum hundredths_drum{135, 68, 24, 46, 25, 338, 10};

// The bug knob: the half left of the seam lowers the bug, the half right of
// it raises it.
inline constexpr int knob_left = 209, knob_seam = 237, knob_right = 266;
inline constexpr int knob_top = 214, knob_height = 57;

}  // namespace airspeed_geometry
