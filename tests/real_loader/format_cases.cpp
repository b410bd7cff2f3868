/*
 * Turns format cases into single text lines and back, writing every number and byte as upper-case
 * hex; parse_format_case reads what format_case_line writes.
 */
#include "tests/real_loader/format_cases.h"
#include "tests/real_loader/hex_digits.h"

#include <stdexcept>
#include <vector>

namespace real_loader {

std::string hex32_text(uint32_t v) { return hex(v, 8); }

// Two digits per byte, high nibble first; an empty string gives "-" so the line keeps its word
// count.
std::string bytes_hex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s.empty() ? "-" : s;
}

std::string format_case_line(const FormatCase& c) {
  std::string s(1, c.kind);
  if (c.kind != 'w') s += " " + hex(c.count, 8);
  // Doubles keep all 16 digits; ints show only the low 32 bits, e.g. 42 gives 0000002A.
  s += " " + bytes_hex(c.format) + " " + (c.kind == 'f' ? hex(c.value, 16) : hex(uint32_t(c.value), 8));
  return s;
}

namespace {

uint64_t hex_number(const std::string& w) {
  // Upper-case digits only, at most 16, so the value cannot overflow 64 bits.
  if (w.empty() || w.size() > 16) throw std::runtime_error("format case: bad number '" + w + "'");
  uint64_t v = 0;
  for (char c : w) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) throw std::runtime_error("format case: bad number '" + w + "'");
    v = v * 16 + uint64_t(d);
  }
  return v;
}

}  // namespace

FormatCase parse_format_case(const std::string& line) {
  std::vector<std::string> words;
  size_t pos = 0;
  // Splits at every single space: a doubled or trailing space yields an empty word, which
  // hex_number rejects.
  while (pos <= line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  FormatCase c;
  if (words.empty() || words[0].size() != 1) throw std::runtime_error("format case: bad line");
  c.kind = words[0][0];
  size_t need = c.kind == 'w' ? 3 : 4;
  if ((c.kind != 'f' && c.kind != 'i' && c.kind != 'w') || words.size() != need)
    throw std::runtime_error("format case: bad line '" + line + "'");
  size_t i = 1;
  // The count keeps only the low 32 bits of the parsed number.
  if (c.kind != 'w') c.count = uint32_t(hex_number(words[i++]));
  const std::string& f = words[i++];
  if (f != "-") {
    if (f.size() % 2) throw std::runtime_error("format case: odd format hex");
    for (size_t k = 0; k < f.size(); k += 2) c.format += char(hex_number(f.substr(k, 2)));
  }
  c.value = hex_number(words[i]);
  return c;
}

}  // namespace real_loader
