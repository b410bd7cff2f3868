#include "printf_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gh {

namespace {

constexpr int max_width = 512;  // keeps a hostile width from exhausting memory

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  bool wide64 = false;
  char conv = 0;
};

std::string pad(std::string body, const Spec& s, bool numeric) {
  if (static_cast<int>(body.size()) >= s.width) return body;
  size_t fill = s.width - body.size();
  if (s.left) return body + std::string(fill, ' ');
  if (s.zero && numeric) {
    // Zeros go after the sign and any 0x prefix.
    size_t at = 0;
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' '))
      at = 1;
    if (body.size() >= at + 2 && body[at] == '0' &&
        (body[at + 1] == 'x' || body[at + 1] == 'X'))
      at += 2;
    return body.insert(at, fill, '0');
  }
  return std::string(fill, ' ') + body;
}

std::string integer_text(uint64_t magnitude, bool negative, const Spec& s,
                          int base, bool upper) {
  std::string digits;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (uint64_t m = magnitude; m != 0; m /= base) digits.insert(0, 1, set[m % base]);
  if (s.precision >= 0) {
    if (static_cast<int>(digits.size()) < s.precision)
      digits.insert(0, s.precision - digits.size(), '0');
  } else if (digits.empty()) {
    digits = "0";
  }
  std::string prefix;
  if (negative) prefix = "-";
  else if (s.plus && s.conv != 'u' && base == 10) prefix = "+";
  else if (s.space && s.conv != 'u' && base == 10) prefix = " ";
  if (s.alt && magnitude != 0 && base == 16) prefix += upper ? "0X" : "0x";
  if (s.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
  Spec padding = s;
  if (s.precision >= 0) padding.zero = false;  // precision overrides 0 flag
  return pad(prefix + digits, padding, true);
}

// Exponents are printed with three digits, as msvcrt does (1.5e+000).
std::string three_digit_exponent(std::string text) {
  size_t e = text.find_first_of("eE");
  if (e == std::string::npos || e + 2 > text.size()) return text;
  size_t digits = text.size() - (e + 2);
  if (digits < 3) text.insert(e + 2, 3 - digits, '0');
  return text;
}

// True when v lies exactly halfway between two numbers of `precision`
// decimals: its exact expansion ends in a single 5 right after them.
bool exact_tie(double v, int precision) {
  constexpr int extra = 60;
  char longer[max_width + 400];
  std::snprintf(longer, sizeof longer, "%.*f", precision + extra, std::fabs(v));
  const char* point = std::strchr(longer, '.');
  if (point == nullptr) return false;
  const char* after = point + 1 + precision;
  if (*after != '5') return false;
  for (const char* c = after + 1; *c != 0; ++c)
    if (*c != '0') return false;
  return true;
}

// msvcrt rounds a tie away from zero where glibc rounds it to even.
std::string round_tie_away(double v, const Spec& s, int precision) {
  char longer[max_width + 400];
  std::snprintf(longer, sizeof longer, "%.*f", precision + 1, std::fabs(v));
  std::string digits(longer, std::strlen(longer) - 1);  // drop the final 5
  if (precision == 0 && !digits.empty() && digits.back() == '.') digits.pop_back();
  int i = int(digits.size()) - 1;
  for (; i >= 0; --i) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') { ++digits[i]; break; }
    digits[i] = '0';
  }
  if (i < 0) digits.insert(0, "1");
  if (precision == 0 && s.alt) digits += '.';
  std::string sign = std::signbit(v) ? "-" : s.plus ? "+" : s.space ? " " : "";
  return sign + digits;
}

std::string float_text(double v, const Spec& s) {
  if (std::isnan(v) || std::isinf(v)) {
    std::string body = std::isnan(v) ? (std::signbit(v) ? "-1.#IND" : "1.#QNAN")
                                     : (v < 0 ? "-1.#INF" : "1.#INF");
    if (!std::signbit(v) && s.plus) body.insert(0, "+");
    return pad(body, s, false);
  }
  char fmt[16];
  int n = 0;
  fmt[n++] = '%';
  if (s.plus) fmt[n++] = '+';
  if (s.space) fmt[n++] = ' ';
  if (s.alt) fmt[n++] = '#';
  fmt[n++] = '.';
  fmt[n++] = '*';
  fmt[n++] = s.conv;
  fmt[n] = 0;
  int precision = s.precision < 0 ? 6 : std::min(s.precision, max_width);
  char buffer[max_width + 400];
  std::snprintf(buffer, sizeof buffer, fmt, precision, v);
  std::string text = buffer;
  if (s.conv == 'f' && exact_tie(v, precision)) text = round_tie_away(v, s, precision);
  return pad(three_digit_exponent(text), s, true);
}

}  // namespace

std::string format_text(const std::string& f, const FormatArgs& args,
                        FormatDialect dialect) {
  std::string out;
  int next = 0;
  size_t i = 0;
  auto take = [&] { return args.word(next++); };
  while (i < f.size()) {
    char c = f[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= f.size()) break;
    Spec s;
    for (; i < f.size(); ++i) {
      char flag = f[i];
      if (flag == '-') s.left = true;
      else if (flag == '+') s.plus = true;
      else if (flag == ' ') s.space = true;
      else if (flag == '#') s.alt = true;
      else if (flag == '0') s.zero = true;
      else break;
    }
    if (i < f.size() && f[i] == '*' && dialect == FormatDialect::msvcrt) {
      int w = static_cast<int32_t>(take());
      if (w < 0) { s.left = true; w = -w; }
      s.width = std::min(w, max_width);
      ++i;
    } else {
      while (i < f.size() && f[i] >= '0' && f[i] <= '9')
        s.width = std::min(s.width * 10 + (f[i++] - '0'), max_width);
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      s.precision = 0;
      if (i < f.size() && f[i] == '*' && dialect == FormatDialect::msvcrt) {
        int p = static_cast<int32_t>(take());
        s.precision = p < 0 ? -1 : std::min(p, max_width);
        ++i;
      } else {
        while (i < f.size() && f[i] >= '0' && f[i] <= '9')
          s.precision = std::min(s.precision * 10 + (f[i++] - '0'), max_width);
      }
    }
    // Length prefixes.
    if (f.compare(i, 3, "I64") == 0) { s.wide64 = true; i += 3; }
    else if (f.compare(i, 2, "ll") == 0) { s.wide64 = true; i += 2; }
    else if (i < f.size() && (f[i] == 'l' || f[i] == 'h')) ++i;
    if (i >= f.size()) break;
    s.conv = f[i++];
    if (dialect == FormatDialect::wsprintf) s.wide64 = false;
    auto integer_arg = [&]() -> uint64_t {
      uint64_t low = take();
      if (!s.wide64) return low;
      return low | (uint64_t(take()) << 32);
    };
    bool floats = dialect == FormatDialect::msvcrt;
    switch (s.conv) {
      case 'd':
      case 'i': {
        uint64_t raw = integer_arg();
        int64_t v = s.wide64 ? static_cast<int64_t>(raw)
                             : static_cast<int32_t>(static_cast<uint32_t>(raw));
        uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        out += integer_text(mag, v < 0, s, 10, false);
        break;
      }
      case 'u': out += integer_text(integer_arg(), false, s, 10, false); break;
      case 'x': out += integer_text(integer_arg(), false, s, 16, false); break;
      case 'X': out += integer_text(integer_arg(), false, s, 16, true); break;
      case 'o':
        if (!floats) { out += 'o'; break; }
        out += integer_text(integer_arg(), false, s, 8, false);
        break;
      case 'c': out += pad(std::string(1, char(take() & 0xFF)), s, false); break;
      case 's': {
        uint32_t address = take();
        size_t limit = s.precision >= 0 ? size_t(s.precision) : wsprintf_limit;
        std::string text = address == 0 ? std::string("(null)")
                                        : args.string(address, limit);
        if (text.size() > limit) text.resize(limit);
        out += pad(text, s, false);
        break;
      }
      case 'f': case 'e': case 'E': case 'g': case 'G': {
        if (!floats) { out += s.conv; break; }
        uint64_t bits = take();
        bits |= uint64_t(take()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        out += float_text(v, s);
        break;
      }
      case '%': out += '%'; break;
      default: out += s.conv; break;
    }
  }
  return out;
}

BoundedText msvcrt_snprintf(const std::string& text, uint32_t count) {
  BoundedText r;
  if (text.size() < count) {
    r.bytes = text;
    r.bytes += '\0';
    r.result = static_cast<int32_t>(text.size());
  } else if (text.size() == count) {
    r.bytes = text;
    r.result = static_cast<int32_t>(count);
  } else {
    r.bytes = text.substr(0, count);
    r.result = -1;
  }
  return r;
}

}  // namespace gh
