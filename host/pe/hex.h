// "0x1F2E3D4C": how addresses, offsets, sizes and ids appear in the host's
// messages, in every layer from the PE reader up: a lower-case "0x" and
// upper-case digits, as the host's tools print event and help ids.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace gh {

inline std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace gh
