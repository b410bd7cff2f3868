// "0x1f2e3d4c"-style formatting for fault messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace gh {

inline std::string hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace gh
