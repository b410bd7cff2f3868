// "0x100020C0": how addresses and ids appear in the runtime's messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace gh {

inline std::string hex_text(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace gh
