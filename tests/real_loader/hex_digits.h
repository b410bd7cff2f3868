// Fixed-width upper-case hex, the way both sides of the comparison write
// bit patterns and addresses (no printf on either side).
#pragma once
#include <cstdint>
#include <string>

namespace real_loader {

inline std::string hex(uint64_t v, int digits) {
  static const char d[] = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = d[v & 15];
  return s;
}

}  // namespace real_loader
