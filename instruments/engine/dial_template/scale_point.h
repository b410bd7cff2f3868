// A calibration point of a dial: the face pixel a needle aims at for a value.
//
// Plain data with no module-side types, so that one list of points serves
// the module's calibration table, the face artwork drawn to match it and the
// tests that check the two agree.
#pragma once

namespace dial {

struct ScalePoint {
  int x;
  int y;
  double value;
};

}  // namespace dial
