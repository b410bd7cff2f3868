// The shipped panel run as a whole: placement and scaling, clicks through
// the panel's coordinates, load errors, and the cruise picture against a
// stored reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/panel/panel.h"
#include "host/panel/scenario.h"
#include "tests/panel/picture_compare.h"
#include "host/render/render_error.h"

namespace gh {
namespace {

const std::string dist = GAUGE_DIST_DIR;

struct TempConfig {
  std::string path;
  explicit TempConfig(const std::string& text) {
    path = (std::filesystem::temp_directory_path() /
            ("panel_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cfg"))
               .string();
    std::ofstream(path) << text;
  }
  ~TempConfig() { std::filesystem::remove(path); }
};

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const uint8_t* row = cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// A gauge scaled to nothing puts its Cairo context into an error state; the
// gauge drawn after it still shows. A picture taller than Cairo can hold is
// refused in one line.
TEST(Panel, OneGaugeCannotBlankAnother) {
  TempConfig cfg(
      "[Window00]\nsize_mm=400,300\n"
      "gauge00=Orvane.Clock!Orvane.Clock, 0, 0, 1e-300\n"
      "gauge01=Orvane.Clock!Orvane.Clock, 100, 50, 153\n");
  HostEnvironment env;
  Panel panel(load_panel_config(cfg.path), 0, dist, env);
  panel.frame();
  render::Surface picture = panel.draw(800);
  ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
  const uint32_t board = pixel(picture.get(), 799, 599);
  EXPECT_NE(pixel(picture.get(), 353, 195), board);  // the second clock's dial

  TempConfig tall("[Window00]\nsize_mm=1,100000\n");
  Panel empty(load_panel_config(tall.path), 0, dist, env);
  EXPECT_THROW(empty.draw(800), render::RenderError);
}

TEST(Panel, PlacesAndScalesGauges) {
  TempConfig cfg(
      "[Window00]\nsize_mm=400,300\n"
      "gauge00=Orvane.Clock!Orvane.Clock, 100, 50, 153\n"  // width: aspect kept
      "gauge01=Orvane_hsi!TK_ORVANE_HSI, 0, 0, 80, 40\n"   // both: stretched
      "gauge02=orvane_stall!orvane_stall, 300, 200\n"     // neither: size_x_mm
      "gauge04=no_such_module!x, 0, 0\n");                // past a gap: not loaded
  HostEnvironment env;
  Panel panel(load_panel_config(cfg.path), 0, dist, env);
  const auto& g = panel.gauges();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_DOUBLE_EQ(g[0].width, 153);
  EXPECT_DOUBLE_EQ(g[0].height, 153.0 * 302 / 306);
  EXPECT_DOUBLE_EQ(g[1].width, 80);
  EXPECT_DOUBLE_EQ(g[1].height, 40);
  EXPECT_DOUBLE_EQ(g[2].width, g[2].instance->info().size_x_mm);
  EXPECT_DOUBLE_EQ(g[2].height, g[2].width * 45 / 58);

  panel.frame();
  render::Surface picture = panel.draw(800);  // two pixels per unit
  EXPECT_EQ(cairo_image_surface_get_height(picture.get()), 600);
  const uint32_t board = pixel(picture.get(), 799, 599);
  EXPECT_EQ(pixel(picture.get(), 199, 99), board);   // just outside the clock
  EXPECT_NE(pixel(picture.get(), 353, 195), board);  // the clock's dial
}

TEST(Panel, ClicksReachTheGaugeUnderThePointer) {
  TempConfig cfg("[Window00]\nsize_mm=400,300\ngauge00=Orvane.Clock!Orvane.Clock, 100, 50, 153\n");
  HostEnvironment env;
  env.set_var(336, 2.5);
  Panel panel(load_panel_config(cfg.path), 0, dist, env);
  panel.frame();
  // Clock pixel (100, 180), the readout's left half, is panel unit
  // (150, 140): at 800 pixels wide, picture pixel (300, 280).
  PanelClick hit = panel.click(300, 280, 800);
  ASSERT_NE(hit.gauge, nullptr);
  EXPECT_EQ(hit.gauge_x, 100);
  EXPECT_EQ(hit.gauge_y, 180);
  EXPECT_EQ(hit.result.event_sent, 0x100FEu);
  EXPECT_DOUBLE_EQ(env.var(336), 1.5);
  panel.frame();
  bool shows_new_value = false;
  for (const ElementState& e : panel.gauges()[0].instance->elements())
    if (auto* s = std::get_if<StringState>(&e.detail)) shows_new_value = s->text == "01.50";
  EXPECT_TRUE(shows_new_value);
  EXPECT_EQ(panel.click(10, 10, 800).gauge, nullptr);
}

TEST(Panel, LoadErrorsNameTheConfigurationLine) {
  struct Case { const char* line; const char* message; } cases[] = {
      {"gauge00=Orvane.Nothing!x, 0, 0", ":3: unknown module 'Orvane.Nothing'"},
      {"gauge00=Orvane.Clock!Clock, 0, 0",
       ":3: module 'Orvane.Clock' has no gauge 'Clock' (its gauge is 'Orvane.Clock')"},
      // The file's text in a message reaches no terminal as escapes.
      {"gauge00=Orvane.Clock!Hostile\x1b[2J\x1b]0\x07, 0, 0",
       ":3: module 'Orvane.Clock' has no gauge 'Hostile\\x1B[2J\\x1B]0\\x07' (its gauge is 'Orvane.Clock')"},
  };
  for (const Case& c : cases) {
    TempConfig cfg(std::string("[Window00]\nsize_mm=10,10\n") + c.line + "\n");
    HostEnvironment env;
    try {
      Panel panel(load_panel_config(cfg.path), 0, dist, env);
      ADD_FAILURE() << "accepted " << c.line;
    } catch (const PanelConfigError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(cfg.path + c.message, 0), 0u) << e.what();
    }
  }
}

// The shipped panel in the built-in cruise state, as `gaugehost panel
// dist/panel.cfg --width 800` draws it (scripts/update_panel_reference.sh
// writes the reference again after an intended change of the pictures).
render::Surface cruise_panel(const std::map<uint32_t, double>& changes = {}) {
  HostEnvironment env;
  auto state = builtin_cruise_state();
  for (auto [var, value] : changes) state[var] = value;
  for (auto [var, value] : state) env.set_var(var, value);
  Panel panel(load_panel_config(dist + "/panel.cfg"), 0, dist, env);
  for (int i = 0; i < 120; ++i) panel.frame();
  EXPECT_TRUE(panel.faults().empty());
  return panel.draw(800);
}

TEST(Panel, CruisePictureMatchesTheReference) {
  const std::string reference_path = std::string(REFERENCE_DIR) + "/panel_cruise.png";
  cairo_surface_t* reference = cairo_image_surface_create_from_png(reference_path.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << reference_path;
  render::Surface picture = cruise_panel();
  test::CompareResult same = test::compare_pictures(picture.get(), reference);
  ASSERT_TRUE(same.same_size);
  EXPECT_LE(same.mismatched, test::max_mismatched_pixels);

  // The tolerance still sees a small change: the minute hand moved by one
  // minute (six degrees).
  render::Surface moved = cruise_panel({{4, 26}});
  EXPECT_GT(test::compare_pictures(moved.get(), reference).mismatched, test::max_mismatched_pixels);
  cairo_surface_destroy(reference);
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

bool same_pixels(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return false;
  for (int y = 0; y < h; ++y)
    if (std::memcmp(cairo_image_surface_get_data(a) + size_t(y) * cairo_image_surface_get_stride(a),
                    cairo_image_surface_get_data(b) + size_t(y) * cairo_image_surface_get_stride(b),
                    size_t(w) * 4) != 0)
      return false;
  return true;
}

size_t index_of(const Panel& panel, const std::string& module) {
  for (size_t i = 0; i < panel.gauges().size(); ++i)
    if (panel.gauges()[i].placement.module == module) return i;
  return SIZE_MAX;
}

// What changed: in the steady cruise state no gauge's plotted states
// change, so none is reported and no kept picture is repainted; moving the
// clock's minutes reports the clock alone, and the picture kept and
// composed again only there is the picture repainted from scratch. Two
// placements of one module overlapping each other stay in order.
TEST(Panel, ReportsAndRedrawsOnlyWhatChanged) {
  TempConfig cfg(std::string("[Window00]\nsize_mm=1000,560\n") +
                 "gauge00=Orvane.Clock!Orvane.Clock, 35, 415, 130\n"
                 "gauge01=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 190\n"
                 "gauge02=orvane_reverser!orvane_reverser, 150, 100, 110\n"
                 "gauge03=orvane_reverser!orvane_reverser, 200, 120, 110\n");
  HostEnvironment env;
  for (auto [var, value] : builtin_cruise_state()) env.set_var(var, value);
  Panel panel(load_panel_config(cfg.path), 0, dist, env);
  panel.frame();
  EXPECT_EQ(panel.changed().size(), 4u) << "the first plot of every gauge is a change";
  for (int i = 0; i < 120; ++i) panel.frame();
  const size_t clock = index_of(panel, "Orvane.Clock");
  const uint64_t clock_revision = panel.revision(clock);
  render::Surface before = panel.draw(800);
  for (int i = 0; i < 5; ++i) {
    panel.frame();
    EXPECT_TRUE(panel.changed().empty());
  }
  EXPECT_EQ(panel.revision(clock), clock_revision);

  env.set_var(4, 26);  // minutes
  panel.frame();
  EXPECT_EQ(panel.changed(), std::vector<size_t>{clock});
  EXPECT_EQ(panel.revision(clock), clock_revision + 1);
  render::Surface kept = panel.draw(800);
  EXPECT_FALSE(same_pixels(kept.get(), before.get()));
  render::Surface repainted = render::make_surface(800, cairo_image_surface_get_height(kept.get()));
  {
    render::Context cr = render::make_context(repainted.get());
    cairo_set_source_surface(cr.get(), panel.picture(800, true), 0, 0);
    cairo_paint(cr.get());
  }
  EXPECT_TRUE(same_pixels(kept.get(), repainted.get()));

  // The clock's own picture is the panel's pixels in its rectangle.
  const PixelRect r = panel.gauge_rect(clock, 800);
  render::Surface alone = panel.gauge_picture(clock, 800);
  EXPECT_EQ(cairo_image_surface_get_width(alone.get()), r.width);
  EXPECT_EQ(cairo_image_surface_get_height(alone.get()), r.height);
  EXPECT_EQ(pixel(alone.get(), r.width / 2, r.height / 2),
            pixel(kept.get(), r.x + r.width / 2, r.y + r.height / 2));
}

// A BMP file of `width` x `height` pixels, 8 bits with a palette or 24
// bits, each pixel 0xRRGGBB from `colour(x, y)`.
template <typename Colour>
void write_bmp(const std::string& path, int width, int height, int bits, Colour colour) {
  std::vector<uint32_t> palette;
  const int row = ((width * bits / 8) + 3) & ~3;
  std::string pixels(size_t(row) * height, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      char* at = &pixels[size_t(height - 1 - y) * row];  // bottom-up
      if (bits == 8) {
        auto found = std::find(palette.begin(), palette.end(), c);
        if (found == palette.end()) found = palette.insert(palette.end(), c);
        at[x] = char(found - palette.begin());
      } else {
        at[3 * x] = char(c & 0xFF);
        at[3 * x + 1] = char((c >> 8) & 0xFF);
        at[3 * x + 2] = char(c >> 16);
      }
    }
  std::string out;
  auto u16 = [&](uint32_t v) { out += char(v & 0xFF); out += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  const uint32_t table = bits == 8 ? 4 * 256 : 0;
  out += "BM";
  u32(uint32_t(14 + 40 + table + pixels.size()));
  u32(0);
  u32(14 + 40 + table);
  u32(40); u32(uint32_t(width)); u32(uint32_t(height)); u16(1); u16(uint16_t(bits));
  u32(0); u32(uint32_t(pixels.size())); u32(2835); u32(2835);
  u32(bits == 8 ? 256 : 0); u32(0);
  if (bits == 8)
    for (int i = 0; i < 256; ++i) u32(i < int(palette.size()) ? palette[i] : 0);
  out += pixels;
  std::ofstream(path, std::ios::binary) << out;
}

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    path = std::filesystem::temp_directory_path() /
           ("panel_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// Each window's background picture covers its whole size (8 or 24 bits);
// its pure black shows the board. Every window is drawn side by side, top
// edges level, a gap apart; a window without size_mm is its picture's size.
TEST(Panel, WindowsSideBySideOverTheirBackgroundPictures) {
  TempFolder dir;
  // Left half red, right half pure black.
  auto half_red = [](int x, int) { return x < 2 ? 0xC00000u : 0u; };
  write_bmp((dir.path / "main.bmp").string(), 4, 2, 8, half_red);
  write_bmp((dir.path / "Over.bmp").string(), 60, 40, 24, [](int, int y) {
    return y < 20 ? 0x0000C0u : 0x00C000u;  // blue over green
  });
  std::ofstream(dir.path / "panel.cfg")
      << "[Window00]\r\nfile=main.bmp\r\nsize_mm=100,50\r\n"
         "[Window01]\r\nfile=Over.bmp\r\n"
         "gauge00=Orvane.Clock!Orvane.Clock, 10, 10, 20\r\n";
  const PanelConfig config = load_panel_config((dir.path / "panel.cfg").string());
  EXPECT_EQ(config.windows[1].width, 60);  // from the picture
  EXPECT_EQ(config.windows[1].height, 40);
  HostEnvironment env;
  Panel both(config, Panel::all_windows, dist, env);
  ASSERT_EQ(both.regions().size(), 2u);
  const double second = 100 + Panel::window_gap * 50;
  EXPECT_DOUBLE_EQ(both.regions()[1].x, second);
  EXPECT_DOUBLE_EQ(both.window().width, second + 60);
  EXPECT_DOUBLE_EQ(both.window().height, 50);
  ASSERT_EQ(both.gauges().size(), 1u);
  EXPECT_EQ(both.gauges()[0].window, 1u);
  EXPECT_DOUBLE_EQ(both.gauges()[0].x, second + 10);
  both.frame();
  const int width = int(std::lround(2 * both.window().width));  // 2 px per unit
  render::Surface picture = both.draw(width);
  const uint32_t red = pixel(picture.get(), 50, 50);
  EXPECT_EQ(red >> 16, 0xC0u) << std::hex << red;
  EXPECT_EQ(red & 0xFFFF, 0u);
  const uint32_t board = pixel(picture.get(), 150, 50);  // black: see-through
  EXPECT_NE(board, 0u);
  EXPECT_NE(board, red);
  const uint32_t between = pixel(picture.get(), 201, 10);
  EXPECT_NE(between, board);
  const int x2 = int(2 * second);
  EXPECT_EQ(pixel(picture.get(), x2 + 100, 10), 0x0000C0u);  // blue, top half
  EXPECT_EQ(pixel(picture.get(), x2 + 100, 70), 0x00C000u);  // green, bottom half
  EXPECT_EQ(pixel(picture.get(), x2 + 100, 90), between);  // below the shorter window

  // One window alone is drawn as before, its gauges where the file says.
  Panel one(config, 1, dist, env);
  EXPECT_DOUBLE_EQ(one.window().width, 60);
  EXPECT_DOUBLE_EQ(one.gauges()[0].x, 10);
  one.frame();
  render::Surface alone = one.draw(120);
  EXPECT_EQ(pixel(alone.get(), 100, 10), 0x0000C0u);
}

// A module named in another letter case than its file is found, with a
// note naming the file; a background that is no BMP is one line.
TEST(Panel, ModulesFoundWhateverTheirLetterCase) {
  TempFolder dir;
  std::filesystem::copy_file(dist + "/Orvane.Clock.gau", dir.path / "Orvane.Clock.gau");
  std::ofstream(dir.path / "panel.cfg")
      << "[Window00]\nsize_mm=100,100\ngauge00=orvane.clock!Orvane.Clock, 0, 0, 50\n";
  HostEnvironment env;
  const std::string cfg = (dir.path / "panel.cfg").string();
  Panel panel(load_panel_config(cfg), 0, dir.path.string(), env);
  ASSERT_EQ(panel.gauges().size(), 1u);
  EXPECT_EQ(panel.notes(), std::vector<std::string>{
                               cfg + ":3: module 'orvane.clock' is the file Orvane.Clock.gau"});

  std::ofstream(dir.path / "bad.bmp") << "GIF89a";
  std::ofstream(dir.path / "bad.cfg") << "[Window00]\nsize_mm=1,1\nfile=bad.bmp\n";
  try {
    Panel bad(load_panel_config((dir.path / "bad.cfg").string()), 0, dist, env);
    ADD_FAILURE() << "a GIF was taken for a BMP";
  } catch (const PanelConfigError& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path / "bad.bmp").string() + ": not a BMP picture");
  }
}

}  // namespace
}  // namespace gh
