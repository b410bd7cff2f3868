// Flap position dial: the pointer on its six-point table, its limits and
// turn rate, the two click areas that step the flaps, its failures, and the
// standard routines with a mouse list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "tests/support/running_gauge.h"

namespace airframe_test {
namespace {

using namespace gauge_test;

constexpr std::string_view kModule = flap_dial_file;
constexpr uint32_t kFlapPosition = 329;
constexpr double kPivotX = 153, kPivotY = 149;
constexpr double kMaxDegreesPerTick = 3;

// The face point the pointer aims at for each table value.
struct TablePoint {
  double value, x, y;
};
constexpr TablePoint kTable[] = {
    {0, 153, 33},         {3276.8, 218, 51},   {6553.6, 264, 106},
    {9830.4, 264, 187},   {13107.2, 220, 239}, {16383, 153, 263},
};

double direction_to(double x, double y) {
  return gauge_test::direction_to({kPivotX, kPivotY}, x, y);
}

// The pointer angle the table gives for a value inside its range: linear in
// value between neighbouring points.
double table_angle(double value) {
  for (size_t i = 0; i + 1 < std::size(kTable); ++i) {
    const TablePoint &a = kTable[i], &b = kTable[i + 1];
    if (value > b.value) continue;
    const double t = (value - a.value) / (b.value - a.value);
    return direction_to(a.x, a.y) + t * (direction_to(b.x, b.y) - direction_to(a.x, a.y));
  }
  return direction_to(kTable[5].x, kTable[5].y);
}

const gh::NeedleState& pointer(const std::vector<gh::ElementState>& elements) {
  for (const gh::ElementState& e : elements)
    if (e.kind == gh::ElementKind::needle) return std::get<gh::NeedleState>(e.detail);
  throw std::runtime_error("no pointer plotted");
}

class FlapDial : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
    ASSERT_TRUE(g.gauge->initialize()) << g.gauge->fault_message();
  }
  uint32_t needle_record() const { return g.chain().at(2); }
  uint32_t callback() const {
    return g.u32(needle_record() + layout::needle::value_callback);
  }
  // Frames until the pointer stops turning; returns its angle.
  double settle(double flap_position) {
    double angle = pointer(g.show(kFlapPosition, flap_position)).angle_degrees;
    for (int frame = 0; frame < 200; ++frame) {
      const double next = pointer(g.show(kFlapPosition, flap_position)).angle_degrees;
      if (next == angle) return angle;
      angle = next;
    }
    ADD_FAILURE() << "pointer never came to rest";
    return angle;
  }
  RunningGauge g{kModule, Stage::loaded};
};

TEST_F(FlapDial, CallbackLimitsFlapPositionToItsRange) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in, out;
  } cases[] = {
      {0, 0},         {16383, 16383},  {8191.5, 8191.5}, {20000, 16383},
      {-50, 0},       {16383.5, 16383}, {-0.25, 0},       {1e300, 16383},
      {-inf, 0},      {inf, 16383},    {std::nan(""), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(g.call_value_callback(callback(), c.in), c.out) << "in " << c.in;
}

TEST_F(FlapDial, PointerAimsAtTheTablePoints) {
  EXPECT_EQ(settle(0), -90.0);      // straight up at UP
  EXPECT_EQ(settle(16383), 90.0);   // straight down at DN
  for (const TablePoint& p : kTable)
    EXPECT_NEAR(settle(p.value), direction_to(p.x, p.y), 1e-9) << p.value;
  // Half travel lies between the 20 and 30 marks, in proportion.
  const double half = settle(8191.5);
  EXPECT_GT(half, direction_to(264, 106));
  EXPECT_LT(half, direction_to(264, 187));
  EXPECT_NEAR(half, table_angle(8191.5), 1e-9);
}

TEST_F(FlapDial, PointerStaysAtTheEndsBeyondTheRange) {
  EXPECT_EQ(settle(20000), settle(16383));
  EXPECT_EQ(settle(-50), settle(0));
}

TEST_F(FlapDial, PointerTurnsThreeDegreesPerUpdate) {
  ASSERT_EQ(settle(0), -90.0);
  double angle = -90.0;
  int updates = 0;
  while (angle != 90.0 && updates < 100) {
    const double next = pointer(g.show(kFlapPosition, 16383)).angle_degrees;
    EXPECT_LE(std::abs(next - angle), kMaxDegreesPerTick + 1e-9);
    angle = next;
    ++updates;
  }
  EXPECT_EQ(angle, 90.0);
  EXPECT_EQ(updates, 60);  // half a turn at 3 degrees per update
}

TEST_F(FlapDial, ClicksStepTheFlapsFromEitherHalf) {
  const struct {
    int x, y;
    uint32_t event;  // 0: the click sends nothing
  } cases[] = {
      {50, 100, 65759},  {0, 0, 65759},     {119, 249, 65759}, {200, 100, 65758},
      {160, 0, 65758},   {279, 249, 65758}, {140, 100, 0},     {120, 100, 0},
      {159, 100, 0},     {200, 260, 0},     {50, 250, 0},      {280, 100, 0},
  };
  for (const auto& c : cases) {
    g.env.clear_key_events();
    const gh::ClickResult r = g.gauge->click(c.x, c.y);
    EXPECT_TRUE(r.inside_gauge) << c.x << "," << c.y;
    EXPECT_EQ(r.event_sent, c.event) << c.x << "," << c.y;
    EXPECT_EQ(r.hit, c.event != 0) << c.x << "," << c.y;
    if (r.hit) {
      EXPECT_EQ(r.cursor, c.event == 65759 ? 2 : 1);  // left 2, right 1
    }
    EXPECT_EQ(r.help_id, 0xA015u);  // the whole gauge's help, children add none
    EXPECT_EQ(g.env.key_events().size(), c.event == 0 ? 0u : 1u);
    EXPECT_FALSE(r.function_called);
  }
}

TEST_F(FlapDial, FailuresActOnAllThreeElements) {
  const std::vector<uint32_t> elements = g.chain();
  ASSERT_EQ(elements.size(), 3u);
  const uint32_t list = g.u32(elements[0] + layout::element::failure_list);
  for (uint32_t e : elements)
    EXPECT_EQ(g.u32(e + layout::element::failure_list), list);

  g.env.set_failure(1, true);  // action 2: not drawn
  for (const gh::ElementState& e : g.show(kFlapPosition, 0)) EXPECT_TRUE(e.hidden);
  g.env.set_failure(1, false);

  const double before = settle(0);
  g.env.set_failure(10, true);  // action 1: the pointer stays where it is
  EXPECT_EQ(pointer(g.show(kFlapPosition, 16383)).angle_degrees, before);
  g.env.set_failure(10, false);
  EXPECT_NE(pointer(g.show(kFlapPosition, 16383)).angle_degrees, before);
}

TEST(FlapDialRoutines, InstallAndKillBindTheMouseListAroundTheElements) {
  RunningGauge g(kModule, Stage::loaded);
  g.gauge->clear_service_calls();
  ASSERT_TRUE(g.gauge->install());
  using S = std::vector<uint32_t>;
  EXPECT_EQ(g.slots_called(), (S{25, 32, 33}));
  const auto& calls = g.gauge->service_calls();
  ASSERT_EQ(calls.size(), 3u);
  const uint32_t size = calls[1].args.at(2);
  EXPECT_EQ(g.i32(size), 302);  // the backdrop's installed size
  EXPECT_EQ(g.i32(size + 4), 302);
  EXPECT_EQ(calls[1].args.at(1), g.header());
  EXPECT_EQ(calls[2].args.at(0), calls[1].args.at(0));

  g.gauge->clear_service_calls();
  ASSERT_TRUE(g.gauge->kill());
  EXPECT_EQ(g.slots_called(), (S{34, 31}));
}

}  // namespace
}  // namespace airframe_test
