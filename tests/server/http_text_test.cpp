// The one line a refusal carries: whatever bytes a client sent, what the
// server writes back is one line of valid UTF-8 of bounded length, with
// every byte it could not keep written as \xNN.
#include <gtest/gtest.h>

#include <string>

#include "host/server/http_server.h"

namespace gh::server {
namespace {

TEST(EscapedLine, KeepsValidTextAndEscapesTheRest) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ASCII", "unknown variable 'x'", "unknown variable 'x'"},
      {"UTF-8 letters kept", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x9B\xA9", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x9B\xA9"},
      {"line breaks and tabs as spaces", "a\nb\r\nc\td", "a b  c d"},
      {"terminal escape", "\x1B[31mred", "\\x1B[31mred"},
      {"C1 control (CSI as UTF-8)", "\xC2\x9B" "31m", "\\xC2\\x9B31m"},
      {"stray bytes", "\xFF\xFE", "\\xFF\\xFE"},
      {"cut sequence", "ab\xE2\x82", "ab\\xE2\\x82"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped_line(c.in), c.out);
  }
}

TEST(EscapedLine, IsBoundedAndSaysSo) {
  const std::string line = escaped_line(std::string(10000, '\xFF'), 300);
  EXPECT_LE(line.size(), 300u + 4 + 3);  // one escape may pass the limit, then "..."
  EXPECT_EQ(line.substr(line.size() - 3), "...");
  EXPECT_EQ(escaped_line(std::string(300, 'a'), 300), std::string(300, 'a'));
}

TEST(Refusal, IsOneLineStartingGaugehost) {
  const HttpResponse r = refusal(400, "bad JSON: \xFF\n at 3");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "gaugehost: bad JSON: \\xFF  at 3\n");
  EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace gh::server
