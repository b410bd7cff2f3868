// String elements: text inside its box, cut to char_count, font lookup.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/render/gauge_picture.h"
#include "host/render/library_messages.h"
#include "tests/render/pixels.h"
#include "host/render/text_box.h"

namespace gh::render {
namespace {

using namespace testing;

// Background fill for the picture under the text box. Every pixel outside the box must read back
// as exactly this value, because pixel() drops the alpha byte of opaque pixels.
constexpr uint32_t blue_rgb = 0x0000FF;

// The box spans x 30..169 and y 40..87, so its centre is (100, 64), which the centring checks use.
// The colours are 0x00BBGGRR: white text, and a background whose low byte 0x80 is the red channel.
StringState readout(std::string text) {
  return {.text = std::move(text), .box_top_left = {30, 40}, .box_width = 140,
          .box_height = 48, .foreground_colour = 0x00FFFFFF,
          .background_colour = 0x00000080,  // 0x00BBGGRR: dark red
          .font_face = "Courier New", .font_weight = 400, .text_format = 0x25,
          .char_count = 5};
}

// Starts inverted, so the first lit pixel sets all four edges. If no pixel is ever lit, right
// stays -1, which the "no text drawn" check relies on.
struct Bounds {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

// Draws a 200x130 blue image with one string element on top. Outside the box nothing may change.
// Inside, the lit pixels must be centred and must span more than a third of the box height and
// half of its width.
TEST(TextBox, TextIsLegibleCentredAndStaysInItsBox) {
  PictureSet pictures;
  pictures.images[1] = solid_image(200, 130, blue_rgb);
  std::vector<ElementState> elements{
      {.kind = ElementKind::static_image, .detail = PlacedState{.picture = 1, .top_left = {}}},
      {.kind = ElementKind::string, .detail = readout("12.25")}};
  Surface out = draw_gauge({.width = 200, .height = 130, .elements = &elements,
                            .pictures = pictures.lookup(), .mouse_areas = {}},
                           {});
  Bounds light;
  for (int y = 0; y < 130; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = pixel(out.get(), x, y);
      const bool in_box = x >= 30 && x < 170 && y >= 40 && y < 88;
      if (!in_box) {
        ASSERT_EQ(p, blue_rgb) << "drawn outside the box at " << x << "," << y;
      } else if (green(p) > 128) {
        light = {std::min(light.left, x), std::min(light.top, y),
                 std::max(light.right, x), std::max(light.bottom, y)};
      }
    }
  // Cairo reads pixels as 0x00RRGGBB, so the BBGGRR value 0x000080 must come back as 0x800000. The
  // pixel at (31, 41) is inside the box's top-left corner.
  EXPECT_EQ(pixel(out.get(), 31, 41), 0x800000u) << "box background 0x00BBGGRR read as red";
  ASSERT_GE(light.right, 0) << "no text drawn";
  EXPECT_NEAR((light.left + light.right) / 2.0, 100, 4) << "centred across";
  EXPECT_NEAR((light.top + light.bottom) / 2.0, 64, 6) << "centred down";
  EXPECT_GT(light.bottom - light.top, 48 / 3) << "text fills a good part of the box";
  EXPECT_GT(light.right - light.left, 140 / 2);
}

// char_count counts characters, not bytes. The Latin-1 degree sign becomes two UTF-8 bytes yet
// still counts as one character. An embedded NUL ends the text, and a count of zero shows nothing.
TEST(TextBox, ShowsAtMostCharCountCharacters) {
  struct Case {
    std::string text;
    int char_count;
    std::string shown;
  };
  const Case cases[] = {
      {"123456789", 5, "12345"},
      {"-1.50", 5, "-1.50"},
      {"7", 5, "7"},
      {std::string("ab\0cd", 5), 5, "ab"},
      {"\xB0" "C", 5, "\xC2\xB0" "C"},  // Latin-1 degree sign as UTF-8
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    StringState s = readout(c.text);
    s.char_count = c.char_count;
    EXPECT_EQ(shown_text(s), c.shown) << c.text;
  }
}

// Substitution must be idempotent: the family it returns, asked for again, maps to itself.
TEST(FontSubstitution, NamesAnInstalledFamily) {
  const std::string family = substituted_font_family("Courier New");
  ASSERT_FALSE(family.empty());
  EXPECT_EQ(substituted_font_family(family), family)
      << "an installed family is its own substitute";
}

// What one call writes to stderr.
template <typename F>
std::string stderr_of(F&& f) {
  // Flushing first keeps earlier buffered output out of the capture.
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  // Keeps a duplicate of the real stderr so it can be restored after f runs.
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  f();
  // Without this flush, stdio output buffered during f could reach the real stderr after the
  // restore instead of landing in the file.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  // The capture file was written through descriptor 2, so it is rewound and read from its start.
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text += char(c);
  std::fclose(capture);
  return text;
}

// The drawing libraries' warnings come out as the host's one-line messages,
// control bytes escaped; their debug chatter not at all.
TEST(LibraryMessages, OneLinePrefixedAndEscaped) {
  route_library_messages();
  // Each case expects its line exactly once, so routing twice must not print any message twice.
  route_library_messages();  // a second call is harmless
  // Warning maps to "warning:", critical maps to "error:", and debug prints nothing. Newline
  // (0x0A) and ESC (0x1B) appear as \x0A and \x1B, so each message stays on one line.
  const struct {
    GLogLevelFlags level;
    const char* message;
    const char* expected;
  } cases[] = {
      {G_LOG_LEVEL_WARNING, "failed to create cairo scaled font,\nexpect ugly output",
       "gaugehost: warning: Pango: failed to create cairo scaled font,\\x0Aexpect ugly output\n"},
      {G_LOG_LEVEL_CRITICAL, "bad \x1b[31mthing", "gaugehost: error: Pango: bad \\x1B[31mthing\n"},
      {G_LOG_LEVEL_DEBUG, "chatter", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(stderr_of([&] { g_log_structured("Pango", c.level, "MESSAGE", "%s", c.message); }), c.expected);
  }
}

}  // namespace
}  // namespace gh::render
