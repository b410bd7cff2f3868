// The x87 register file as the emulator reports it.
#pragma once
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace gh::x87 {

// The control word every thread starts with on the module's platform:
// round to nearest, 53-bit precision, all exceptions masked. Double results
// then round once, at 53 bits, exactly as on the original hosts.
constexpr uint16_t kControlWord = 0x027F;
constexpr uint16_t kAllEmptyTags = 0xFFFF;  // two bits per register, 3 = empty

// Registers in use, from the full tag word.
inline int values_on_stack(uint16_t tag_word) {
  int used = 0;
  for (int i = 0; i < 8; ++i) used += ((tag_word >> (2 * i)) & 3) != 3;
  return used;
}

inline int stack_top(uint16_t status_word) { return (status_word >> 11) & 7; }

// An 80-bit register (64-bit mantissa with explicit integer bit, then sign
// and 15-bit exponent) rounded to double as `fstp qword` does under the
// control word above. The host's own x87 does the conversion, so rounding,
// subnormals, infinities and NaNs follow the hardware exactly.
static_assert(LDBL_MANT_DIG == 64 && sizeof(long double) >= 10,
              "long double must be the x87 80-bit format");
inline double extended_to_double(const uint8_t register_bytes[10]) {
  long double value = 0;
  std::memcpy(&value, register_bytes, 10);
  return static_cast<double>(value);
}

}  // namespace gh::x87
