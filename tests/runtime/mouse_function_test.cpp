// Function areas: the host calls the module's mouse function, which looks
// up a variable and sends a key event through the services table (the
// airspeed indicator's speed-bug knob).
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/module_files.h"
#include "tests/support/plot_lookup.h"

namespace gh {
namespace {

// Event 0x101F5 sets variable 116 to the event's value, as key_events_test checks with 240
// becoming 250.
constexpr uint32_t speed_bug_var = 116, speed_bug_set = 0x101F5;

TEST(MouseFunction, SpeedBugKnobAreasCallTheModule) {
  HostEnvironment env;
  auto airspeed = GaugeInstance::load(gauge_test::module_path("orvane_airspeed.gau"), env);
  // Clicks need the gauge installed and initialized, or the mouse function cannot run.
  ASSERT_TRUE(airspeed->install() && airspeed->initialize()) << airspeed->fault_message();

  std::vector<MouseArea> knob;
  // Only areas with a nonzero function belong to the knob; the test needs exactly two.
  for (const MouseArea& a : airspeed->mouse_areas())
    if (a.function != 0) knob.push_back(a);
  ASSERT_EQ(knob.size(), 2u);
  // The area showing cursor 2 lowers the bug, and the other raises it.
  const MouseArea& lower = knob[0].cursor == 2 ? knob[0] : knob[1];
  const MouseArea& raise = knob[0].cursor == 2 ? knob[1] : knob[0];

  struct Case { double bug; bool up; bool sent; uint32_t value; };
  // Steps are 10 and clamp to 0 and 400: 390.9 raised sends 400, not 400.9. The module sends
  // nothing when raising from 391 or lowering from 9.
  for (const Case& c : std::vector<Case>{{200, true, true, 210},
                                         {200, false, true, 190},
                                         {390.9, true, true, 400},
                                         {391, true, false, 0},
                                         {10, false, true, 0},
                                         {9, false, false, 0}}) {
    // The gauge is reused, so the variable, the event log and the service log are reset for each
    // click.
    env.set_var(speed_bug_var, c.bug);
    env.clear_key_events();
    airspeed->clear_service_calls();
    const MouseArea& a = c.up ? raise : lower;
    // Clicks the middle of the area, using integer halves of its size.
    ClickResult r = airspeed->click(a.x + a.width / 2, a.y + a.height / 2);
    ASSERT_FALSE(airspeed->faulted()) << airspeed->fault_message();
    EXPECT_TRUE(r.hit);
    EXPECT_TRUE(r.function_called);
    EXPECT_EQ(r.function_result, 0u);
    EXPECT_EQ(r.event_sent, 0u);  // the module sends it, not the area
    ASSERT_EQ(env.key_events().size(), c.sent ? 1u : 0u) << c.bug;
    std::vector<uint32_t> slots = gauge_test::slots_of(airspeed->service_calls());
    ASSERT_FALSE(slots.empty());
    // The module looks up the variable even when it then sends nothing.
    EXPECT_EQ(slots.front(), 40u);  // lookup_var first
    if (!c.sent) continue;
    EXPECT_EQ(slots.back(), 36u);   // then trigger_key_event
    EXPECT_EQ(env.key_events()[0].event_id, speed_bug_set);
    EXPECT_EQ(env.key_events()[0].value, c.value);
    // The host applies the sent event, so variable 116 ends at the sent value.
    EXPECT_EQ(env.var(speed_bug_var), double(c.value));
  }
}

}  // namespace
}  // namespace gh
