// What the two rotor speed dials compute: the percent reading of the main
// pointer and the angle of the 0-to-9 sub-dial pointer.
#pragma once
#include "instruments/engine/dial_template/dial_template.h"
#include "instruments/engine/dial_template/rotor_speed_face.h"

namespace dial {

// The host's raw rotor speed: 16384 stands for 100 percent. Divides first,
// then multiplies; the result is limited to the pointer's table.
template <std::size_t N>
inline double rotor_speed_reading(
    double raw, const std::array<NonlinearityPoint, N>& table) {
  return limit_to_table(raw / 16384.0 * 100.0, table);
}

// The sub-dial is a vernier for the main pointer: it shows the units digit
// of the percent reading (87.5 % stands halfway between 7 and 8), so a
// change of one percent, hard to see on the main scale, turns the small
// pointer by 36 degrees. `percent` is a limited reading, 0 to 110.
inline double subdial_angle(double percent) {
  const int tens = static_cast<int>(percent / 10.0);
  return subdial_degrees(percent - 10.0 * tens);
}

}  // namespace dial
