/*
 * Formats a 64-bit value as text: "0x" followed by lower-case hexadecimal digits.
 */
#include "pe/byte_reader.h"

#include <cstdio>

namespace gh::detail {

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

}  // namespace gh::detail
