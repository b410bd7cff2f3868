// Trim indicator: the callback that maps the signed trim onto the strip's
// 0..150 travel, the strip rows the window shows, and the mouse list bound
// against the module's own (62, 167) size on every install.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "tests/support/running_gauge.h"

namespace airframe_test {
namespace {

using namespace gauge_test;

constexpr std::string_view kModule = trim_file;
constexpr uint32_t kTrim = 318;
constexpr int kWindowRows = 167;
constexpr double kTravel = 150;  // y_max; y_min is 0

// v * 75/16384 + 75: -16384 .. +16384 onto 0 .. 150.
double vertical_value(double trim) { return trim * 75.0 / 16384.0 + 75.0; }

class Trim : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
    ASSERT_TRUE(g.gauge->initialize());
  }
  const gh::MovingImageState& wheel(double trim) {
    return std::get<gh::MovingImageState>(g.show(kTrim, trim).at(0).detail);
  }
  RunningGauge g{kModule, Stage::loaded};
};

TEST_F(Trim, CallbackMapsTrimOntoTheTravelUnlimited) {
  const uint32_t wheel = g.gauge->root_element();
  const uint32_t callback = g.u32(wheel + layout::moving_image::y_callback);
  const struct {
    double trim, value;
  } cases[] = {{-16384, 0},     {0, 75},
               {16384, 150},    {16383, 149.99542236328125},
               {20000, 166.552734375}, {-20000, vertical_value(-20000)},
               {8192, 112.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(g.call_value_callback(callback, c.trim), c.value) << c.trim;
    EXPECT_EQ(c.value, vertical_value(c.trim));
  }
}

TEST_F(Trim, WindowShowsStripRowsFromTheValueOn) {
  for (double trim : {-16384.0, -8192.0, 0.0, 100.0, 16383.0, 16384.0}) {
    const gh::MovingImageState& s = wheel(trim);
    EXPECT_EQ(s.strip, 100u);
    EXPECT_EQ(s.window, 103u);
    EXPECT_EQ(s.window_height, kWindowRows);
    EXPECT_EQ(s.strip_offset.x, 0);
    // One strip row per unit: value v shows rows v .. v + 166.
    EXPECT_NEAR(s.strip_offset.y, vertical_value(trim), 1e-9) << trim;
  }
}

TEST_F(Trim, StripHoldsAtItsEndsBeyondTheTravel) {
  const double top = wheel(-16384).strip_offset.y;
  const double bottom = wheel(16384).strip_offset.y;
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, kTravel);
  for (double trim : {-16385.0, -20000.0, -1e9})
    EXPECT_EQ(wheel(trim).strip_offset.y, top) << trim;
  for (double trim : {16385.0, 20000.0, 1e9})
    EXPECT_EQ(wheel(trim).strip_offset.y, bottom) << trim;
}

TEST_F(Trim, StripIsBlackAboveTheWheelAndWindowIsOneColour) {
  const gh::Image* strip = g.gauge->image(100);
  const gh::Image* window = g.gauge->image(103);
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(window, nullptr);
  constexpr int kWheelTop = 149;
  auto row_black = [&](int y) {
    for (int x = 0; x < strip->width; ++x)
      if (strip->at(x, y) != 0) return false;
    return true;
  };
  for (int y = 0; y < kWheelTop; ++y) EXPECT_TRUE(row_black(y)) << "row " << y;
  for (int y = kWheelTop; y < strip->height; ++y) EXPECT_FALSE(row_black(y)) << "row " << y;
  EXPECT_TRUE(std::all_of(window->pixels.begin(), window->pixels.end(),
                          [](uint32_t p) { return p == 0x010101; }));
}

// The mouse list is bound against the module's own pair, never against an
// installed picture, and the same pair is passed again on every install.
TEST(TrimMouse, InstalledAgainstTheModulesOwnSizeOnEveryInstall) {
  RunningGauge g(kModule, Stage::loaded);
  uint32_t first_pair = 0;
  for (int install = 0; install < 3; ++install) {
    g.gauge->clear_service_calls();
    ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
    using S = std::vector<uint32_t>;
    ASSERT_EQ(g.slots_called(), (S{25, 32, 33}));
    const uint32_t pair = g.gauge->service_calls()[1].args.at(2);
    EXPECT_EQ(g.i32(pair), 62);
    EXPECT_EQ(g.i32(pair + 4), 167);
    EXPECT_GE(pair, g.gauge->module_base());
    EXPECT_LT(pair, g.gauge->module_base() + g.pe.size_of_image);
    if (install == 0) first_pair = pair;
    EXPECT_EQ(pair, first_pair);

    const std::vector<gh::MouseArea> areas = g.gauge->mouse_areas();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].width, 62);
    EXPECT_EQ(areas[0].height, 167);
    EXPECT_EQ(areas[0].help_id, 0u);
    EXPECT_EQ(areas[0].cursor, -1);
    EXPECT_FALSE(g.gauge->click(31, 80).hit);

    g.gauge->clear_service_calls();
    ASSERT_TRUE(g.gauge->kill());
    EXPECT_EQ(g.slots_called(), (S{34, 31}));
  }
  EXPECT_TRUE(g.env.key_events().empty());
}

// One routine serves as both the module's init and its deinit.
TEST(TrimLinkage, NamesOneRoutineAsInitAndDeinit) {
  RunningGauge g(kModule, Stage::loaded);
  const uint32_t linkage = g.export_address("Linkage");
  EXPECT_EQ(g.u32(linkage + layout::linkage::module_init),
            g.u32(linkage + layout::linkage::module_deinit));
}

}  // namespace
}  // namespace airframe_test
