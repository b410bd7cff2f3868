#include <gtest/gtest.h>

#include "panel/panel_config.h"

namespace gh {
namespace {

TEST(PanelConfig, ReadsWindowsAndPlacements) {
  const char* text = R"(
[Views]
whatever=1
[Window00]
size_mm=1024, 768   ; design units
gauge00=Orvane.Clock!Orvane.Clock, 10, 20, 150
gauge01=Orvane_hsi!TK_ORVANE_HSI, 200.5, 20, 300, 280
gauge02=orvane_stall!orvane_stall, 5, 6
// another comment
[Window01]
size_mm=100,50
)";
  PanelConfig c = parse_panel_config(text, "p.cfg");
  ASSERT_EQ(c.windows.size(), 2u);
  const PanelWindow& w = c.windows[0];
  EXPECT_EQ(w.name, "Window00");
  EXPECT_EQ(w.width, 1024);
  EXPECT_EQ(w.height, 768);
  ASSERT_EQ(w.gauges.size(), 3u);
  EXPECT_EQ(w.gauges[0].module, "Orvane.Clock");
  EXPECT_EQ(w.gauges[1].gauge, "TK_ORVANE_HSI");
  EXPECT_EQ(w.gauges[1].x, 200.5);
  EXPECT_EQ(*w.gauges[1].height, 280);
  EXPECT_FALSE(w.gauges[2].width.has_value());
  EXPECT_EQ(w.gauges[2].line, 8);
}

TEST(PanelConfig, ErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b, x, 2\n", "p.cfg:3: bad x 'x'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b, 1, 2, -5\n",
       "p.cfg:3: width must be greater than 0"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b,1,2\ngauge00=a!b,3,4\n",
       "p.cfg:4: duplicate key gauge00 in [Window00]"},
      {"[Window00]\nsize_mm=10,10\ngauge00=ab, 1, 2\n",
       "p.cfg:3: expected 'module!gauge' but found 'ab'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b\n",
       "p.cfg:3: expected 'module!gauge, x, y[, width[, height]]' for gauge00"},
      {"[Window00]\ngauge00=a!b,1,2\n", "p.cfg:1: Window00 has no size_mm"},
      {"[Window00]\nsize_mm=10\n", "p.cfg:2: expected size_mm=W,H"},
      {"[Other]\nx=1\n", "p.cfg:2: no [WindowNN] section"},
      {"[Window00\n", "p.cfg:1: unterminated section header"},
      {"[Window00]\nsize_mm=10,10\nnonsense\n", "p.cfg:3: expected 'key=value'"},
      {"[Window00]\nsize_mm=10,10\n[window00]\nsize_mm=1,1\n",
       "p.cfg:3: duplicate section [window00]"},
      {"[Window00]\nsize_mm=10,1e999\n", "p.cfg:2: bad window height '1e999'"},
  };
  for (const Case& c : cases) {
    try {
      parse_panel_config(c.text, "p.cfg");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PanelConfigError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(PanelConfig, MissingFileIsOneLine) {
  EXPECT_THROW(load_panel_config("/nonexistent/panel.cfg"), PanelConfigError);
}

}  // namespace
}  // namespace gh
