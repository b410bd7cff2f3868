#include "host/runtime/printf_format.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// wsprintf: the precision counts the minus sign ("%.3d" of -7 is "-07"),
// and # puts 0x before a zero too.
std::string integer_text(uint64_t magnitude, bool negative, const Spec& s,
                          int base, bool upper, bool wsprintf) {
  std::string digits;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (uint64_t m = magnitude; m != 0; m /= base) digits.insert(0, 1, set[m % base]);
  int precision = s.precision;
  if (wsprintf && negative && precision > 0) --precision;
  if (precision >= 0) {
    if (static_cast<int>(digits.size()) < precision)
      digits.insert(0, precision - digits.size(), '0');
  } else if (digits.empty()) {
    digits = "0";
  }
  std::string prefix;
  if (negative) prefix = "-";
  else if (s.plus && s.conv != 'u' && base == 10) prefix = "+";
  else if (s.space && s.conv != 'u' && base == 10) prefix = " ";
  if (s.alt && (magnitude != 0 || wsprintf) && base == 16) prefix += upper ? "0X" : "0x";
  if (s.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
  Spec padding = s;
  if (s.precision >= 0) padding.zero = false;  // precision overrides 0 flag
  return pad(prefix + digits, padding, true);
}

// msvcrt's floating-point conversions, written out from the value's
// leading decimal digits (printed by the C library rounding towards zero,
// so they are exact):
// - rounding at the last digit shown is half away from zero (%.2f of 0.125
//   is 0.13, %.0e of 2.5 is 3e+000), where glibc rounds halves to even;
// - exponents have at least three digits (1.5e+000);
// - not-a-number and infinity are the digits "1.#QNAN", "1.#IND" and
//   "1.#INF" treated as a number: the characters after the point are cut
//   to the precision, rounding up the last one kept when the next is '5' or
//   above in character order ("1.#QNAN" at two decimals is "1.#R", at one
//   "1.$"), or padded with zeros ("1.#INF00" for %f); %e adds "e+000"; the
//   0 flag pads with zeros.

// |v| = 0.D x 10^point, D the leading decimal digits (empty for zero).
struct Decimal {
  std::string digits;
  int point = 0;
};

// The first count + 1 significant digits of |v|, cut (not rounded).
Decimal leading_digits(double v, int count) {
  Decimal d;
  if (v == 0) return d;
  char text[max_width + 400];
  const int old_rounding = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  std::snprintf(text, sizeof text, "%.*e", std::clamp(count, 0, max_width + 320), std::fabs(v));
  std::fesetround(old_rounding);
  const char* e = std::strchr(text, 'e');
  for (const char* c = text; c < e; ++c)
    if (*c >= '0' && *c <= '9') d.digits += *c;
  d.point = std::atoi(e + 1) + 1;
  return d;
}

// The first `count` digits of d rounded half away from zero: up when the
// next digit is 5 or more (the digits are cut, so a 5 there is a tie or
// above it). Nothing is kept for a count below 0; the point moves when 9s
// carry over.
Decimal round_digits(const Decimal& d, int count) {
  Decimal r = d;
  if (count < 0) {
    r.digits.clear();
    return r;
  }
  if (int(d.digits.size()) <= count) return r;
  bool up = d.digits[size_t(count)] >= '5';
  r.digits.resize(size_t(count));
  if (up) {
    int i = count - 1;
    for (; i >= 0 && r.digits[size_t(i)] == '9'; --i) r.digits[size_t(i)] = '0';
    if (i >= 0) {
      ++r.digits[size_t(i)];
    } else {
      r.digits.insert(0, "1");
      ++r.point;
    }
  }
  return r;
}

char digit_at(const Decimal& d, int i) {  // i-th digit of 0.D, 0 first
  return i >= 0 && i < int(d.digits.size()) ? d.digits[size_t(i)] : '0';
}

// Fixed notation with `decimals` digits after the point.
std::string fixed_text(double v, int decimals, bool point_always) {
  const int point = leading_digits(v, 0).point;
  Decimal r = round_digits(leading_digits(v, std::max(point + decimals, 0)), point + decimals);
  std::string out;
  if (r.point <= 0) out = "0";
  for (int i = 0; i < r.point; ++i) out += digit_at(r, i);
  if (decimals > 0 || point_always) out += '.';
  for (int i = 0; i < decimals; ++i) out += digit_at(r, r.point + i);
  return out;
}

std::string exponent_text(int exponent, char letter) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return std::string(1, letter) + (exponent < 0 ? '-' : '+') + digits;
}

// Exponent notation with `decimals` digits after the point.
std::string exponent_form(double v, int decimals, bool point_always, char letter) {
  Decimal r = round_digits(leading_digits(v, decimals + 1), decimals + 1);
  std::string out(1, digit_at(r, 0));
  if (decimals > 0 || point_always) out += '.';
  for (int i = 1; i <= decimals; ++i) out += digit_at(r, i);
  int exponent = v == 0 ? 0 : r.point - 1;
  return out + exponent_text(exponent, letter);
}

std::string strip_fraction_zeros(std::string text) {
  size_t point = text.find('.');
  if (point == std::string::npos) return text;
  size_t exp = text.find_first_of("eE");
  std::string tail = exp == std::string::npos ? "" : text.substr(exp);
  std::string body = text.substr(0, exp == std::string::npos ? text.size() : exp);
  while (body.back() == '0') body.pop_back();
  if (body.back() == '.') body.pop_back();
  return body + tail;
}

std::string general_text(double v, int precision, bool alt, char letter) {
  int significant = precision == 0 ? 1 : precision;
  Decimal r = round_digits(leading_digits(v, significant), significant);
  int exponent = v == 0 ? 0 : r.point - 1;
  std::string text = exponent < -4 || exponent >= significant
                         ? exponent_form(v, significant - 1, alt, letter)
                         : fixed_text(v, significant - 1 - exponent, alt);
  return alt ? text : strip_fraction_zeros(text);
}

// The characters after "1." of a not-a-number or infinity: every NaN with
// the sign set is "indefinite", every other one "quiet".
std::string special_fraction(double v) {
  if (std::isinf(v)) return "#INF";
  return std::signbit(v) ? "#IND" : "#QNAN";
}

// The special's fraction cut or padded to `count` characters.
std::string special_digits(const std::string& fraction, int count, bool pad_zeros) {
  if (int(fraction.size()) <= count)
    return pad_zeros ? fraction + std::string(size_t(count) - fraction.size(), '0') : fraction;
  std::string kept = fraction.substr(0, size_t(count));
  if (count > 0 && fraction[size_t(count)] >= '5') ++kept.back();
  return kept;
}

// The # flag changes nothing here: no lone point, no trailing zeros for %g.
std::string special_text(double v, const Spec& s, int precision) {
  std::string fraction = special_fraction(v);
  bool general = s.conv == 'g' || s.conv == 'G';
  int count = general ? (precision == 0 ? 1 : precision) - 1 : precision;
  std::string kept = special_digits(fraction, count, !general);
  std::string body = kept.empty() ? "1" : "1." + kept;
  if (s.conv == 'e' || s.conv == 'E') body += exponent_text(0, s.conv);
  return body;
}

std::string float_text(double v, const Spec& s) {
  int precision = s.precision < 0 ? 6 : std::min(s.precision, max_width);
  std::string sign = std::signbit(v) ? "-" : s.plus ? "+" : s.space ? " " : "";
  std::string body;
  if (std::isnan(v) || std::isinf(v)) {
    body = special_text(v, s, precision);
  } else {
    switch (s.conv) {
      case 'f': body = fixed_text(v, precision, s.alt); break;
      case 'e': body = exponent_form(v, precision, s.alt, 'e'); break;
      case 'E': body = exponent_form(v, precision, s.alt, 'E'); break;
      case 'g': body = general_text(v, precision, s.alt, 'e'); break;
      default: body = general_text(v, precision, s.alt, 'E'); break;
    }
  }
  return pad(sign + body, s, true);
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
    // wsprintfA knows only the flags - # 0: a + or space ends the
    // conversion and is printed as it stands.
    const bool sign_flags = dialect == FormatDialect::msvcrt;
    for (; i < f.size(); ++i) {
      char flag = f[i];
      if (flag == '-') s.left = true;
      else if (flag == '+' && sign_flags) s.plus = true;
      else if (flag == ' ' && sign_flags) s.space = true;
      else if (flag == '#') s.alt = true;
      else if (flag == '0') s.zero = true;
      else break;
    }
    if (i < f.size() && f[i] == '*' && dialect == FormatDialect::msvcrt) {
      // In 64 bits: the width may be INT_MIN, whose negation overflows.
      int64_t w = static_cast<int32_t>(take());
      if (w < 0) { s.left = true; w = -w; }
      s.width = int(std::min<int64_t>(w, max_width));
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
        out += integer_text(mag, v < 0, s, 10, false, !floats);
        break;
      }
      case 'u': out += integer_text(integer_arg(), false, s, 10, false, !floats); break;
      case 'x': out += integer_text(integer_arg(), false, s, 16, false, !floats); break;
      case 'X': out += integer_text(integer_arg(), false, s, 16, true, !floats); break;
      case 'o':
        if (!floats) { out += 'o'; break; }
        out += integer_text(integer_arg(), false, s, 8, false, false);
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
