// "0x1f2e3d4c": how addresses appear in the machine's fault messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace gh::emu_detail {

inline std::string hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace gh::emu_detail
