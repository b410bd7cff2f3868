// A calibration point of a dial: the face pixel a needle aims at for a value;
// and the dial's size and centre.
//
// Plain data with no module-side types, so that one list of points serves
// the module's calibration table, the face artwork drawn to match it and the
// tests that check the two agree.
#pragma once
#include "framework/pointer_bitmap.h"

namespace dial {

// Every dial's bitmaps are size x size; most pointers turn about the centre
// pixel.
inline constexpr int size = 302;
inline constexpr int centre_x = 151, centre_y = 151;

struct ScalePoint {
  int x;
  int y;
  double value;
};

}  // namespace dial
