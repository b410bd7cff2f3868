// The thrust reverser and stall warning lights: one design, two rules. The
// icon shows picture 1 (id + 3) exactly when the light's rule says lit;
// neither gauge makes a mouse call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <variant>

#include "tests/support/running_gauge.h"

namespace airframe_test {
namespace {

using namespace gauge_test;

// The icon's unlit picture; kLitPicture is this id plus 3.
constexpr uint32_t kDarkPicture = 0x2000;
constexpr uint32_t kLitPicture = 0x2003;

struct Case {
  double value;
  bool lit;
};

struct Light {
  std::string_view file;
  // Number of the host variable that show sets before each frame.
  uint32_t var;
  std::vector<Case> cases;
};

constexpr double inf = std::numeric_limits<double>::infinity();

// The edge values set out each rule exactly. For the reverser, -0.0 < 0 is false, so negative zero
// stays dark, while -1e-300 lights. For stall, NaN != 0 is true, so NaN lights.
const Light kLights[] = {
    // Lit only below zero.
    {reverser_file, 128,
     {{0, false}, {-0.001, true}, {-16384, true}, {16383, false}, {-0.0, false},
      {1e-300, false}, {-1e-300, true}, {-inf, true}, {inf, false}}},
    // Lit for anything but zero; negative zero counts as zero.
    {stall_file, 67,
     {{0, false}, {1, true}, {-1, true}, {0.5, true}, {-0.0, false},
      {1e-300, true}, {-inf, true}, {std::nan(""), true}}},
};

void PrintTo(const Light& p, std::ostream* os) { *os << p.file; }

class WarningLight : public testing::TestWithParam<Light> {
 protected:
  // Every test except the mouse test runs on an installed and initialised gauge. g itself is built
  // in its member initialiser from GetParam().
  void SetUp() override {
    ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
    ASSERT_TRUE(g.gauge->initialize());
  }
  RunningGauge g{GetParam().file, Stage::loaded};
};

TEST_P(WarningLight, CallbackGivesThePictureOfTheRule) {
  // The second element in the chain is the icon. at() throws if the chain has fewer than two
  // elements.
  const uint32_t icon = g.chain().at(1);
  const uint32_t callback = g.u32(icon + layout::icon::value_callback);
  for (const Case& c : GetParam().cases)
    EXPECT_EQ(g.call_value_callback(callback, c.value), c.lit ? 1.0 : 0.0)
        << c.value;
}

TEST_P(WarningLight, IconShowsTheLitPictureOnlyWhenLit) {
  for (const Case& c : GetParam().cases) {
    const std::vector<gh::ElementState>& elements = g.show(GetParam().var, c.value);
    // Each frame must plot exactly the static backdrop and then the icon. The icon draws with
    // black treated as transparent.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].kind, gh::ElementKind::static_image);
    EXPECT_EQ(elements[1].kind, gh::ElementKind::icon);
    EXPECT_TRUE(elements[1].black_transparent);
    EXPECT_EQ(std::get<gh::PlacedState>(elements[1].detail).picture,
              c.lit ? kLitPicture : kDarkPicture)
        << c.value;
  }
}

TEST_P(WarningLight, DarkPictureIsAllBlackSoNothingShows) {
  const gh::Image* dark = g.gauge->image(kDarkPicture);
  ASSERT_NE(dark, nullptr);
  // Because the icon skips black pixels, an all-zero dark picture leaves the backdrop showing
  // unchanged.
  for (uint32_t p : dark->pixels) ASSERT_EQ(p, 0u);
}

TEST_P(WarningLight, NoMouseCallsInInstallOrKill) {
  // Uses a gauge that SetUp has not installed. Clearing the log first means only this install's
  // calls are counted.
  RunningGauge fresh(GetParam().file, Stage::loaded);
  fresh.gauge->clear_service_calls();
  ASSERT_TRUE(fresh.gauge->install());
  using S = std::vector<uint32_t>;
  EXPECT_EQ(fresh.slots_called(), (S{25}));
  EXPECT_TRUE(fresh.gauge->mouse_areas().empty());
  // With no mouse areas, a click at (20, 20) must not register as inside the gauge.
  EXPECT_FALSE(fresh.gauge->click(20, 20).inside_gauge);
  fresh.gauge->clear_service_calls();
  ASSERT_TRUE(fresh.gauge->kill());
  EXPECT_EQ(fresh.slots_called(), (S{31}));
}

INSTANTIATE_TEST_SUITE_P(Airframe, WarningLight, testing::ValuesIn(kLights),
                         [](const auto& p) { return test_name(p.param.file); });

// The lit lamps cover the unlit ones pixel for pixel: the two pictures are
// non-black at exactly the same pixels.
TEST(ReverserLamps, LitPictureCoversTheUnlitLampsExactly) {
  RunningGauge g(reverser_file, Stage::loaded);
  ASSERT_TRUE(g.gauge->install());
  const gh::Image* unlit = g.gauge->image(0x1000);
  const gh::Image* lit = g.gauge->image(kLitPicture);
  ASSERT_NE(unlit, nullptr);
  ASSERT_NE(lit, nullptr);
  ASSERT_EQ(unlit->pixels.size(), lit->pixels.size());
  auto brightness = [](uint32_t p) {
    // Adds up the three 8-bit channels; used only to compare one pixel with another.
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
  };
  size_t lamp_pixels = 0, brighter = 0;
  for (size_t i = 0; i < lit->pixels.size(); ++i) {
    // Both pictures must be black at exactly the same pixels, so the lit picture adds no lamp area
    // and leaves no gap.
    ASSERT_EQ(unlit->pixels[i] == 0, lit->pixels[i] == 0) << "pixel " << i;
    if (lit->pixels[i] != 0) ++lamp_pixels;
    if (brightness(lit->pixels[i]) > brightness(unlit->pixels[i])) ++brighter;
  }
  EXPECT_GT(lamp_pixels, lit->pixels.size() / 2);  // two lamps fill the panel
  EXPECT_GT(brighter, lamp_pixels / 2);             // and light up
}

TEST(StallLamp, BackdropIsBlackAndTheWordIsRed) {
  RunningGauge g(stall_file, Stage::loaded);
  ASSERT_TRUE(g.gauge->install());
  // Both pictures are read without a null check, so this test relies on install having loaded
  // them.
  for (uint32_t p : g.gauge->image(0x1000)->pixels) ASSERT_EQ(p, 0u);
  size_t red = 0;
  for (uint32_t p : g.gauge->image(kLitPicture)->pixels) {
    const int r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
    // Counts a pixel as red when red is above 120 and both green and blue are under a third of it.
    if (r > 120 && gr < r / 3 && b < r / 3) ++red;
  }
  EXPECT_GT(red, 100u);
}

}  // namespace
}  // namespace airframe_test
