// The runtime driving the real clock module: loading, service call order,
// needles, the readout text, mouse areas, variables and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/module_catalogue.h"
#include "tests/support/module_files.h"
#include "tests/support/plot_lookup.h"
#include "framework/record_layout.h"

namespace gh {
namespace {

using gauge_test::find_element;
using gauge_test::find_kind;
using gauge_test::module_path;
using gauge_test::needle_angle;
using gauge_test::slots_of;
namespace L = layout;

// Resource ids the clock reports its elements by, as ElementState::resource_id.
constexpr uint32_t second_hand = 0x3000, minute_hand = 0x4000, hour_hand = 0x5000;
constexpr uint32_t clock_face = 0x2000;

// Every test starts with a clock that has been loaded, then installed, then initialized, in that
// order. A failing step reports the instance's fault message.
class ClockRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = GaugeInstance::load(module_path(gauge_test::clock_file), env);
    ASSERT_TRUE(clock->install()) << clock->fault_message();
    ASSERT_TRUE(clock->initialize()) << clock->fault_message();
  }
  // Variables 3, 4 and 5 carry hours, minutes and seconds. One frame must run before the hands
  // reflect them.
  void show(double h, double m, double s) {
    env.set_var(3, h);
    env.set_var(4, m);
    env.set_var(5, s);
    ASSERT_TRUE(clock->frame()) << clock->fault_message();
  }
  // A missing id is reported with the id printed in hex.
  const ElementState& element(uint32_t resource_id) {
    const ElementState* e = find_element(*clock, resource_id);
    EXPECT_NE(e, nullptr) << std::hex << resource_id;
    return *e;
  }
  std::string readout() {
    return std::get<StringState>(find_kind(*clock, ElementKind::string)->detail).text;
  }

  // Declared before clock, so it exists when SetUp passes it to load and is destroyed after clock.
  HostEnvironment env;
  std::unique_ptr<GaugeInstance> clock;
};

// Loading reads the module's info without running any gauge routine. The background size is known
// only after install.
TEST(ClockLoad, InfoComesFromTheModule) {
  HostEnvironment env;
  auto clock = GaugeInstance::load(module_path(gauge_test::clock_file), env);
  EXPECT_EQ(clock->info().name, "Orvane.Clock");
  EXPECT_EQ(clock->info().module_file, gauge_test::clock_file);
  EXPECT_EQ(clock->info().header_version, 610u);
  EXPECT_EQ(clock->info().module_version, 0u);
  EXPECT_EQ(clock->info().size_x_mm, 302u);
  EXPECT_TRUE(clock->service_calls().empty());  // loading runs no gauge routine
  ASSERT_TRUE(clock->install());
  EXPECT_EQ(clock->info().background_width, 306);
  EXPECT_EQ(clock->info().background_height, 302);
}

// The message must name the missing file and fit on one line.
TEST(ClockLoad, MissingFileIsOneLineError) {
  HostEnvironment env;
  try {
    GaugeInstance::load(module_path("NoSuch.gau"), env);
    FAIL() << "loaded a missing file";
  } catch (const LoadError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("NoSuch.gau"), std::string::npos);
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// Install makes service calls 25, 38, 32, 33 in that order, and kill makes 34, 31.
TEST_F(ClockRuntime, InstallAndKillMakeTheirServiceCallsInOrder) {
  HostEnvironment fresh;
  auto g = GaugeInstance::load(module_path(gauge_test::clock_file), fresh);
  ASSERT_TRUE(g->install());
  const std::vector<ServiceCall>& calls = g->service_calls();
  ASSERT_EQ(slots_of(calls), (std::vector<uint32_t>{25, 38, 32, 33}));
  EXPECT_EQ(calls[0].args[1], g->module_base());  // resource handle
  // The size pointer handed to the mouse list is the installed image's size.
  uint32_t image = g->machine().read_u32(calls[0].args[0] + L::element::installed_image);
  EXPECT_EQ(calls[2].args[2], image + 4);
  EXPECT_EQ(g->machine().read_i32(calls[2].args[2]), 306);
  EXPECT_EQ(g->machine().read_i32(calls[2].args[2] + 4), 302);
  // Cleared so that only kill's calls are checked next.
  g->clear_service_calls();
  ASSERT_TRUE(g->kill());
  EXPECT_EQ(slots_of(g->service_calls()), (std::vector<uint32_t>{34, 31}));
  EXPECT_TRUE(g->mouse_areas().empty());
}

// Angles in degrees, where -90 points straight up. Hour = -90 + 30h + m/2, minute = -90 + 6m,
// second = -90 + 6s, with seconds not moving the minute hand. For example, 9:45:15 gives 202.5,
// 180, 0. Hours are not wrapped, so 23:59 gives 629.5.
TEST_F(ClockRuntime, HandsFollowTheTime) {
  struct Case { double h, m, s, hour, minute, second; };
  for (const Case& c : std::vector<Case>{{0, 0, 0, -90, -90, -90},
                                         {3, 30, 0, 15, 90, -90},
                                         {9, 45, 15, 202.5, 180, 0},
                                         {12, 0, 30, 270, -90, 90},
                                         {23, 59, 59, 629.5, 264, 264}}) {
    show(c.h, c.m, c.s);
    EXPECT_DOUBLE_EQ(needle_angle(*clock, hour_hand), c.hour) << c.h << ":" << c.m;
    EXPECT_DOUBLE_EQ(needle_angle(*clock, minute_hand), c.minute) << c.h << ":" << c.m;
    EXPECT_DOUBLE_EQ(needle_angle(*clock, second_hand), c.second) << c.s;
  }
}

// 270 and -90 differ by 360 degrees, so both affine maps send the bitmap point (87, 11) to the
// same spot, (157, 72).
TEST_F(ClockRuntime, NoonAndMidnightPointTheSameWay) {
  show(12, 0, 0);
  const NeedleState noon = std::get<NeedleState>(element(hour_hand).detail);
  show(0, 0, 0);
  const NeedleState midnight = std::get<NeedleState>(element(hour_hand).detail);
  EXPECT_EQ(noon.angle_degrees, 270);
  EXPECT_EQ(midnight.angle_degrees, -90);
  // The needle tip lands on the same pixel.
  PointD tip_noon = noon.bitmap_to_background.apply({87, 11});
  PointD tip_midnight = midnight.bitmap_to_background.apply({87, 11});
  EXPECT_NEAR(tip_noon.x, tip_midnight.x, 1e-9);
  EXPECT_NEAR(tip_noon.y, tip_midnight.y, 1e-9);
  EXPECT_NEAR(tip_noon.x, 157, 1e-9);  // straight up from the pivot
  EXPECT_NEAR(tip_noon.y, 148 - 76, 1e-9);
}

// Variable 336 is shown with two decimals, zero-padded to five characters, and clamped to the
// five-character range -9.99..99.99. So 100 and 1e9 give 99.99, -10 and -infinity give -9.99, and
// NaN gives 00.00.
TEST_F(ClockRuntime, ReadoutShowsTwoDecimalsAndNeverOverruns) {
  struct Case { double value; const char* text; };
  for (const Case& c : std::vector<Case>{{0, "00.00"}, {7, "07.00"}, {99.99, "99.99"},
                                         {-1.5, "-1.50"}, {3.5, "03.50"},
                                         {12.25, "12.25"}, {100, "99.99"},
                                         {1e9, "99.99"}, {-10, "-9.99"},
                                         {std::nan(""), "00.00"},
                                         {-INFINITY, "-9.99"}}) {
    env.set_var(336, c.value);
    ASSERT_TRUE(clock->frame()) << c.value << ": " << clock->fault_message();
    EXPECT_EQ(readout(), c.text) << c.value;
  }
}

// These are the same box size, font, colour, format and char_count that the renderer's text tests
// draw with.
TEST_F(ClockRuntime, ReadoutRecordIsReportedForTheRenderer) {
  env.set_var(336, 12.25);
  ASSERT_TRUE(clock->frame());
  const ElementState* e = find_kind(*clock, ElementKind::string);
  const StringState& s = std::get<StringState>(e->detail);
  EXPECT_EQ(s.box_top_left.x, 87);
  EXPECT_EQ(s.box_top_left.y, 163);
  EXPECT_EQ(s.box_width, 140);
  EXPECT_EQ(s.box_height, 48);
  EXPECT_EQ(s.font_face, "Courier New");
  EXPECT_EQ(s.foreground_colour, 0x00FFFFFFu);
  EXPECT_EQ(s.text_format, 0x25u);
  EXPECT_EQ(s.char_count, 5);
}

// The order is background, face, readout, then minute, hour and second hands. The hands are drawn
// after the readout, which the readout-clearing test checks for overlap at rest.
TEST_F(ClockRuntime, ElementsAreReportedInDrawingOrder) {
  show(1, 2, 3);
  std::vector<uint32_t> ids;
  for (const ElementState& e : clock->elements()) ids.push_back(e.resource_id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x1000, 0x2000, 0xFFFFFFFF, 0x4000, 0x5000, 0x3000}));
  EXPECT_TRUE(clock->elements()[0].black_transparent);
  EXPECT_FALSE(clock->elements()[2].black_transparent);  // string: flags 0x6
  ASSERT_NE(clock->image(0x2000), nullptr);
  EXPECT_EQ(clock->image(0x2000)->width, 306);
  EXPECT_EQ(clock->image(0x3000)->width, 155);
}

// Sets the hidden bit straight in the element's draw_flags in module memory and calls draw()
// without an update. The reported hidden state must therefore come from reading the flags while
// plotting. Restoring the flags unhides the hand.
TEST_F(ClockRuntime, HiddenFlagIsReadWhenPlotting) {
  show(1, 2, 3);
  const ElementState& second = element(second_hand);
  uint32_t flags = clock->machine().read_u32(second.address + L::element::draw_flags);
  clock->machine().write_u32(second.address + L::element::draw_flags,
                             flags | L::draw_flag::hidden);
  ASSERT_TRUE(clock->draw());  // no update in between
  EXPECT_TRUE(element(second_hand).hidden);
  clock->machine().write_u32(element(second_hand).address + L::element::draw_flags, flags);
  ASSERT_TRUE(clock->draw());
  EXPECT_FALSE(element(second_hand).hidden);
}

// The box is split at x 156/157 into 0x100FE and 0x100FD, the left corner at 35/36 into 0x10079
// and 0x1007A, and the right corner at 270/271 into 0x1007B and 0x1007C. Each click must queue
// exactly one key event, so the queue is cleared first.
TEST_F(ClockRuntime, EventAreasSendTheirEvents) {
  struct Case { int x, y; uint32_t event; uint32_t help; };
  for (const Case& c : std::vector<Case>{
           {100, 180, 0x100FE, 0xA107}, {200, 180, 0x100FD, 0xA107},
           {156, 170, 0x100FE, 0xA107}, {157, 170, 0x100FD, 0xA107},  // seam
           {10, 250, 0x10079, 0xA60A},  {35, 250, 0x10079, 0xA60A},
           {36, 250, 0x1007A, 0xA60A},  {60, 299, 0x1007A, 0xA60A},
           {240, 250, 0x1007B, 0xA60A}, {270, 250, 0x1007B, 0xA60A},
           {271, 250, 0x1007C, 0xA60A}, {305, 299, 0x1007C, 0xA60A}}) {
    env.clear_key_events();
    ClickResult r = clock->click(c.x, c.y);
    EXPECT_TRUE(r.hit) << c.x << "," << c.y;
    EXPECT_EQ(r.event_sent, c.event) << c.x << "," << c.y;
    EXPECT_EQ(r.help_id, c.help) << c.x << "," << c.y;
    ASSERT_EQ(env.key_events().size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(env.key_events()[0].event_id, c.event);
  }
}

// Points inside the gauge but outside every event area give no hit and the whole-gauge help
// 0xA60A. x = 306 is one past the width and -1 is before the left edge, so both are outside with
// help 0.
TEST_F(ClockRuntime, ClicksOutsideTheAreasSendNothing) {
  struct Case { int x, y; bool inside; uint32_t help; };
  for (const Case& c : std::vector<Case>{{150, 50, true, 0xA60A},
                                         {86, 180, true, 0xA60A},   // left of the box
                                         {150, 211, true, 0xA60A},  // under the box
                                         {150, 260, true, 0xA60A},  // between the corners
                                         {72, 250, true, 0xA60A},   // right of the corner
                                         {306, 100, false, 0},
                                         {-1, 10, false, 0}}) {
    ClickResult r = clock->click(c.x, c.y);
    EXPECT_FALSE(r.hit) << c.x << "," << c.y;
    EXPECT_EQ(r.inside_gauge, c.inside) << c.x << "," << c.y;
    EXPECT_EQ(r.help_id, c.help) << c.x << "," << c.y;
  }
  EXPECT_TRUE(env.key_events().empty());
}

// (50, 250) lies in the 0x1007A area. Its effect shows only after the next frame: hour 3 becomes
// 4, so the angle is -90 + 120 = 30.
TEST_F(ClockRuntime, ClickEffectsReachTheHandsOnTheNextFrame) {
  show(3, 0, 0);
  clock->click(50, 250);  // hours up
  ASSERT_TRUE(clock->frame());
  EXPECT_EQ(env.var(3), 4);
  EXPECT_DOUBLE_EQ(needle_angle(*clock, hour_hand), 30);
}

// Areas are listed with absolute gauge coordinates. areas[0] is the whole 306x302 gauge, and the
// last child starts at x 271, the corner seam in the click table.
TEST_F(ClockRuntime, MouseAreasAreFlattenedToGaugePixels) {
  std::vector<MouseArea> areas = clock->mouse_areas();
  ASSERT_EQ(areas.size(), 10u);  // 4 parents, 6 children
  EXPECT_EQ(areas[0].width, 306);
  EXPECT_EQ(areas[0].height, 302);
  const MouseArea& right_corner_right = areas[9];
  EXPECT_EQ(right_corner_right.x, 271);
  EXPECT_EQ(right_corner_right.y, 228);
  EXPECT_EQ(right_corner_right.event_id, 0x1007Cu);
  EXPECT_EQ(right_corner_right.cursor, 1);
}

// Host variable 43 reaches the module as a 32-bit integer in the low four
// bytes of `value`. The clock's outside record is rebound to it.
TEST_F(ClockRuntime, IntegerVariableEncoding) {
  // Service call 1 is initialize_var, and args[0] is the module's variable record. Its var_id is
  // rewritten to 43 so that the next update reads host variable 43 into it.
  HostEnvironment fresh;
  auto g = GaugeInstance::load(module_path(gauge_test::clock_file), fresh);
  ASSERT_TRUE(g->install());
  ASSERT_EQ(g->service_calls()[1].slot, L::slot::initialize_var);
  uint32_t record = g->service_calls()[1].args[0];
  g->machine().write_u32(record + L::module_var::var_id, 43);
  struct Case { double value; uint32_t low; };
  // Values are truncated toward zero (3.7 gives 3) and stored as two's complement (-2 gives
  // 0xFFFFFFFE). NaN becomes 0 and 1e12 saturates to 0x7FFFFFFF. The high four bytes stay 0 even
  // for negatives.
  for (const Case& c : std::vector<Case>{{1, 1}, {-2, 0xFFFFFFFE}, {3.7, 3},
                                         {std::nan(""), 0}, {1e12, 0x7FFFFFFF}}) {
    fresh.set_var(43, c.value);
    ASSERT_TRUE(g->update()) << g->fault_message();  // the hour callback looks it up
    EXPECT_EQ(g->machine().read_u32(record + L::module_var::value), c.low) << c.value;
    EXPECT_EQ(g->machine().read_u32(record + L::module_var::value + 4), 0u) << c.value;
  }
}

// The limit of 10 degrees per tick is written once into the minute needle's record and must still
// hold after kill and reinstall. The first update after install jumps straight to -30. Later
// frames step by 10 toward 90: -20, -10, ..., reaching 90 on the twelfth frame and staying there.
TEST_F(ClockRuntime, RateLimitAppliesFromTheSecondUpdate) {
  HostEnvironment fresh;
  auto g = GaugeInstance::load(module_path(gauge_test::clock_file), fresh);
  ASSERT_TRUE(g->install());
  ASSERT_TRUE(g->frame());
  uint32_t minute = find_element(*g, minute_hand)->address;
  g->machine().write_u32(minute + L::needle::max_degrees_per_tick, 10);
  ASSERT_TRUE(g->kill());
  ASSERT_TRUE(g->install());
  fresh.set_var(4, 10);  // -90 + 60 = -30
  ASSERT_TRUE(g->frame());
  EXPECT_DOUBLE_EQ(needle_angle(*g, minute_hand), -30);  // first update: direct
  fresh.set_var(4, 30);  // target 90
  std::vector<double> seen;
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(g->frame());
    seen.push_back(needle_angle(*g, minute_hand));
  }
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_DOUBLE_EQ(seen[i], std::min(90.0, -30.0 + 10.0 * double(i + 1))) << i;
}

// The host attaches its working data again on every install; a small
// arena survives many install/kill cycles because nothing leaks.
TEST(ClockLifecycle, ReinstallingReusesHostMemory) {
  // A 64 KiB arena over 1000 install/frame/kill cycles would run out if each install kept memory
  // that kill did not return. The final readout shows that variable 336 (7) is still read.
  HostEnvironment env;
  RuntimeOptions options;
  options.limits.arena_size = 64 * 1024;
  auto g = GaugeInstance::load(module_path(gauge_test::clock_file), env, options);
  env.set_var(336, 7);
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_TRUE(g->install() && g->frame() && g->kill()) << cycle << ": " << g->fault_message();
  }
  ASSERT_TRUE(g->install() && g->frame());
  EXPECT_EQ(std::get<StringState>(find_kind(*g, ElementKind::string)->detail).text, "07.00");
}

// Failure actions, on a failure list the test attaches to the clock's records.
TEST_F(ClockRuntime, FailureActionsFreezeHideOrFlag) {
  Machine& m = clock->machine();
  show(1, 0, 0);
  // Three key/action pairs (7 freeze, 8 hide, 9 flag), ended by a {0, 0} record, at 12-byte steps.
  uint32_t list = m.alloc(4 * L::failure_record::size);
  uint32_t records[][2] = {{7, 1}, {8, 2}, {9, 3}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    m.write_u32(list + i * 12 + L::failure_record::failure_key, records[i][0]);
    m.write_u32(list + i * 12 + L::failure_record::failure_action, records[i][1]);
  }
  // The same list is attached to both the minute hand and the face, so one failure acts on both.
  m.write_u32(element(minute_hand).address + L::element::failure_list, list);
  m.write_u32(element(clock_face).address + L::element::failure_list, list);

  env.set_failure(7, true);  // frozen: the minute hand keeps its angle
  show(1, 30, 0);
  // Frozen at -90 from the earlier 1:00 frame. The hour hand still moves to -90 + 30 + 15 = -45.
  EXPECT_DOUBLE_EQ(needle_angle(*clock, minute_hand), -90);
  EXPECT_DOUBLE_EQ(needle_angle(*clock, hour_hand), -45);  // unaffected
  env.set_failure(7, false);
  show(1, 30, 0);
  // Once the failure is cleared, the minute hand jumps to -90 + 6 * 30 = 90.
  EXPECT_DOUBLE_EQ(needle_angle(*clock, minute_hand), 90);

  env.set_failure(8, true);  // hidden
  show(1, 30, 0);
  EXPECT_TRUE(element(clock_face).hidden);
  EXPECT_TRUE(element(minute_hand).hidden);
  EXPECT_FALSE(element(hour_hand).hidden);
  env.set_failure(8, false);
  // Action 3 keeps the face drawn but marks it failed. The hour hand, with no list, is never
  // marked.
  env.set_failure(9, true);  // drawn, flagged as failed
  show(1, 30, 0);
  EXPECT_FALSE(element(clock_face).hidden);
  EXPECT_TRUE(element(clock_face).failed);
  EXPECT_FALSE(element(hour_hand).failed);
}

}  // namespace
}  // namespace gh
