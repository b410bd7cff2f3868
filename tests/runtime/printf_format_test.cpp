// The imported text formatters: format conversions and the count limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "host/emu/machine.h"
#include "host/runtime/printf_format.h"

namespace gh {
namespace {

// Arguments as the stack words a cdecl caller pushes.
struct Stack {
  std::vector<uint32_t> words;
  std::map<uint32_t, std::string> strings;
  Stack& i(int32_t v) { words.push_back(uint32_t(v)); return *this; }
  Stack& d(double v) {
    uint32_t w[2];
    push_double(v, w);
    words.push_back(w[0]);
    words.push_back(w[1]);
    return *this;
  }
  Stack& s(const std::string& text) {
    uint32_t address = 0x1000 + 0x100 * uint32_t(strings.size());
    strings[address] = text;
    words.push_back(address);
    return *this;
  }
  FormatArgs args() const {
    return {[this](int n) { return n < int(words.size()) ? words[n] : 0u; },
            [this](uint32_t a, size_t max) { return strings.at(a).substr(0, max); }};
  }
};

struct FormatCase {
  const char* format;
  Stack stack;
  const char* expected;
};

TEST(PrintfFormat, MsvcrtConversions) {
  const std::vector<FormatCase> cases = {
      {"%05.2f", Stack().d(3.5), "03.50"},
      {"%05.2f", Stack().d(12.25), "12.25"},
      {"%05.2f", Stack().d(-1.5), "-1.50"},
      {"%05.2f", Stack().d(99.99), "99.99"},
      {"%05.2f", Stack().d(100.0), "100.00"},
      {"%.0f|%8.3f|%-8.1f|", Stack().d(2.4).d(3.14159).d(-2.0), "2|   3.142|-2.0    |"},
      {"%+d % d %05d %-4d|", Stack().i(7).i(7).i(-42).i(3), "+7  7 -0042 3   |"},
      {"%i %u %x %X %#x %o", Stack().i(-1).i(-1).i(255).i(255).i(255).i(8),
       "-1 4294967295 ff FF 0xff 10"},
      {"%.3d|%5.3d", Stack().i(7).i(-7), "007| -007"},
      {"%e", Stack().d(1234.5), "1.234500e+003"},
      {"%g %g", Stack().d(0.0001).d(1e20), "0.0001 1e+020"},
      {"%s|%-6s|%.2s|%c%%", Stack().s("abc").s("ab").s("xyz").i('Q'), "abc|ab    |xy|Q%"},
      {"%*d|%.*f", Stack().i(4).i(9).i(1).d(2.75), "   9|2.8"},
      // Exact halves round away from zero, as msvcrt does.
      {"%05.2f|%.1f|%.0f|%.2f", Stack().d(12.125).d(-0.25).d(2.5).d(0.125),
       "12.13|-0.3|3|0.13"},
      // Cases where glibc and msvcrt part, as Wine's msvcrt prints them
      // (tests/real_loader compares the whole table with it).
      {"%.0e|%.3g", Stack().d(2.5).d(0.0625), "3e+000|0.0625"},
      {"%f|%e", Stack().d(std::nan("")).d(std::nan("")), "1.#QNAN0|1.#QNAN0e+000"},
      {"%f|%g", Stack().d(-INFINITY).d(-std::nan("")), "-1.#INF00|-1.#IND"},
      {"%05.2f|%05.2f|%05.2f", Stack().d(std::nan("")).d(INFINITY).d(-INFINITY),
       "01.#R|01.#J|-1.#J"},
      {"%.1f|%.0f|%012.4f", Stack().d(std::nan("")).d(INFINITY).d(std::nan("")),
       "1.$|1|0000001.#QNB"},
      {"%I64d %lld", Stack().i(-2).i(-1).i(5).i(1), "-2 4294967301"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(format_text(c.format, c.stack.args(), FormatDialect::msvcrt), c.expected)
        << c.format;
}

TEST(PrintfFormat, WsprintfHasNoFloatingPoint) {
  const std::vector<FormatCase> cases = {
      {"%05d", Stack().i(1234), "01234"},
      {"%05d", Stack().i(-999), "-0999"},
      {"%d|%u|%x|%-3c|", Stack().i(-5).i(5).i(0xBEEF).i('z'), "-5|5|beef|z  |"},
      {"%s!", Stack().s("ok"), "ok!"},
      {"%f", Stack().d(1.0), "f"},  // no floats: the conversion letter is printed
      // No + or space flags: the character is printed and ends the conversion.
      {"%+d|% d", Stack(), "+d| d"},
      {"%#x|%.3d|%.3d", Stack().i(0).i(-7).i(7), "0x0|-07|007"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(format_text(c.format, c.stack.args(), FormatDialect::wsprintf), c.expected)
        << c.format;
}

TEST(PrintfFormat, SnprintfCountLimit) {
  struct Case {
    std::string text;
    uint32_t count;
    std::string bytes;  // exactly what lands in the buffer
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"12.25", 6, std::string("12.25\0", 6), 5},
      {"100.00", 6, "100.00", 6},    // fits exactly: no terminator
      {"1234567", 6, "123456", -1},  // cut: no terminator, -1
      {"", 1, std::string("\0", 1), 0},
      {"abc", 0, "", -1},
  };
  for (const Case& c : cases) {
    BoundedText out = msvcrt_snprintf(c.text, c.count);
    EXPECT_EQ(out.bytes, c.bytes) << c.text << " in " << c.count;
    EXPECT_EQ(out.result, c.result) << c.text << " in " << c.count;
  }
}

TEST(PrintfFormat, HostileWidthIsBounded) {
  std::string out = format_text("%999999999d", Stack().i(1).args(), FormatDialect::msvcrt);
  EXPECT_LE(out.size(), 1024u);
  EXPECT_EQ(out.back(), '1');
  // A width of INT_MIN from the stack: left-aligned, capped, no overflow.
  out = format_text("%*d|", Stack().i(INT32_MIN).i(7).args(), FormatDialect::msvcrt);
  EXPECT_EQ(out.substr(0, 2), "7 ");
  EXPECT_EQ(out.size(), 513u);
}

}  // namespace
}  // namespace gh
