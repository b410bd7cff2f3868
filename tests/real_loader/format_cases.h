// Cases for comparing the substitute host's _snprintf and wsprintfA with
// the system's: one case a line, written by the Linux side, run by
// format_probe.exe against msvcrt.dll and user32.dll, and answered with
// the bytes each call left in a buffer pre-filled with 0xAA.
//
//   f COUNT FORMATHEX BITS64HEX   _snprintf(buffer, COUNT, FORMAT, double)
//   i COUNT FORMATHEX INT32HEX    _snprintf(buffer, COUNT, FORMAT, int)
//   w FORMATHEX INT32HEX          wsprintfA(buffer, FORMAT, int)
//
// Answer lines: "RESULT BYTESHEX", RESULT the call's return value in hex
// and BYTES the buffer's first COUNT + 1 bytes (wsprintfA: up to and
// including the first zero).
#pragma once
#include <cstdint>
#include <string>

namespace real_loader {

struct FormatCase {
  char kind = 'f';  // f, i, w
  uint32_t count = 0;
  std::string format;
  uint64_t value = 0;  // double bits, or the int in the low 32 bits
};

inline constexpr uint8_t format_fill_byte = 0xAA;
inline constexpr size_t format_buffer_size = 1100;

std::string format_case_line(const FormatCase& c);
FormatCase parse_format_case(const std::string& line);  // throws std::runtime_error
std::string bytes_hex(const std::string& bytes);  // "-" when empty
std::string hex32_text(uint32_t v);

}  // namespace real_loader
