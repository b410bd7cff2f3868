// Limiting a callback's value to the range its table or scale covers.
#pragma once

// value held inside [low, high]. The comparisons are the only arithmetic, so
// every input, NaN included, is handled without undefined behaviour; NaN
// fails both tests and passes through for the host to treat.
inline double limited(double value, double low, double high) {
  if (value > high) return high;
  if (value < low) return low;
  return value;
}
