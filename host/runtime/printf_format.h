// The two text formatters modules import: msvcrt _snprintf and user32
// wsprintfA, with the behaviour of the originals where modules can see it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace gh {

// Where a formatter finds its variable arguments: 32-bit stack words in
// order, and zero-terminated strings in module memory.
struct FormatArgs {
  std::function<uint32_t(int index)> word;
  std::function<std::string(uint32_t address, size_t max_length)> string;
};

enum class FormatDialect {
  msvcrt,   // %d %i %u %o %x %X %c %s %f %e %E %g %G %%; doubles take 2 words
  wsprintf  // %d %i %u %x %X %c %s %%; no floating point
};

// The complete text the format produces (no length limit applied). Flags
// - + space # 0, width and precision (also as *), length prefixes h l ll
// I64 are understood. An unknown conversion prints its character.
std::string format_text(const std::string& format, const FormatArgs& args,
                        FormatDialect dialect);

// What _snprintf(buffer, count, ...) stores and returns: at most `count`
// bytes; a zero terminator only when the text is shorter than count;
// the result is the text length, or -1 when the text was cut.
struct BoundedText {
  std::string bytes;  // exactly the bytes written (terminator included)
  int32_t result = 0;
};
BoundedText msvcrt_snprintf(const std::string& text, uint32_t count);

// wsprintfA writes at most 1024 bytes: up to 1023 characters and a zero.
inline constexpr size_t wsprintf_limit = 1024;

}  // namespace gh
