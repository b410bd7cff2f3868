// Bounded number formatting for string elements and safe double-to-int.
//
// A text callback writes into a buffer the host owns. The host provides at
// least char_count + 1 bytes; these helpers never write more than that,
// whatever the value: out-of-range values are saturated to the widest value
// the readout can show, and NaN reads as 0, before any formatting happens.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
__declspec(dllimport) int __cdecl _snprintf(char* buffer, size_t count,
                                            const char* format, ...);
__declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format,
                                            ...);
}

// Truncates towards zero after limiting to [low, high]; NaN gives 0. No
// conversion of an unrepresentable double ever happens.
inline int32_t saturating_int(double value, int32_t low, int32_t high) {
  if (!(value == value)) return 0;
  if (value <= low) return low;
  if (value >= high) return high;
  return static_cast<int32_t>(value);
}

// "%05.2f" in a five-character box: shows -9.99 to 99.99, saturating beyond.
inline void write_fixed_two_decimals(char* buffer, double value) {
  if (!(value == value)) value = 0.0;
  if (value > 99.99) value = 99.99;
  if (value < -9.99) value = -9.99;
  _snprintf(buffer, 6, "%05.2f", value);
  buffer[5] = '\0';
}

// "%05d" in a five-character box: truncates towards zero and shows -9999 to
// 99999, saturating beyond.
inline void write_whole_number(char* buffer, double value) {
  wsprintfA(buffer, "%05d", saturating_int(value, -9999, 99999));
}
