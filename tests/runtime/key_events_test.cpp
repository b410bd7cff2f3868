// The host's effects of the key events gauges send.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/runtime/host_environment.h"
#include "host/runtime/key_events.h"

namespace gh {
namespace {

TEST(KeyEvents, EachEventChangesItsVariable) {
  struct Case {
    uint32_t event, value;
    uint32_t var;
    double before, after;
  };
  const double detent = flap_full / flap_detents;
  const std::vector<Case> cases = {
      {0x100FD, 0, 336, 12.25, 13.25},  {0x100FE, 0, 336, 12.25, 11.25},
      {0x10079, 0, 3, 0, 23},           {0x1007A, 0, 3, 23, 0},
      {0x1007B, 0, 4, 0, 59},           {0x1007C, 0, 4, 59, 0},
      {0x101F5, 250, 116, 240, 250},    {0x1007E, 0, 45, 0, 359},
      {0x1007F, 0, 45, 359, 0},         {0x10158, 0, 107, 0, 359},
      {0x10157, 0, 107, 180, 181},      {0x100DE, 0, 329, 0, std::round(detent)},
      {0x100DE, 0, 329, flap_full, flap_full}, {0x100DF, 0, 329, flap_full, std::round(3 * detent)},
      {0x100DF, 0, 329, 0, 0},
  };
  for (const Case& c : cases) {
    HostEnvironment env;
    env.set_var(c.var, c.before);
    env.send_key_event(c.event, c.value);
    EXPECT_EQ(env.var(c.var), c.after) << std::hex << c.event << " from " << c.before;
    ASSERT_EQ(env.key_events().size(), 1u);
    EXPECT_EQ(env.key_events()[0].event_id, c.event);
    EXPECT_EQ(env.key_events()[0].value, c.value);
  }
}

TEST(KeyEvents, FlapEventsMoveLeverWithPosition) {
  HostEnvironment env;
  env.send_key_event(0x100DE, 0);
  env.send_key_event(0x100DE, 0);
  EXPECT_EQ(env.var(329), env.var(328));
  EXPECT_GT(env.var(329), 0);
}

TEST(KeyEvents, UnknownEventIsLoggedAndChangesNothing) {
  HostEnvironment env;
  env.set_var(3, 7);
  env.send_key_event(0x12345, 9);
  EXPECT_EQ(env.vars().size(), 1u);
  EXPECT_EQ(env.var(3), 7);
  EXPECT_EQ(env.key_events().size(), 1u);
}

// Every event the host acts on has a name, and only those; names are
// unique and say which way they move their variable.
TEST(KeyEvents, EveryEventActedOnHasOneName) {
  std::set<std::string> names;
  for (uint32_t event = 0x10000; event <= 0x10FFF; ++event) {
    std::map<uint32_t, double> vars;
    const bool acts = apply_key_event(vars, event, 0);
    const char* name = key_event_name(event);
    EXPECT_EQ(acts, name != nullptr) << std::hex << event;
    if (!name) continue;
    EXPECT_TRUE(names.insert(name).second) << name;
    // A name ending in _up raises the variable it changes, _down lowers it
    // (from a middle value; the clock and the bugs wrap only at their ends).
    const std::string n = name;
    std::map<uint32_t, double> from;
    for (const auto& [number, unused] : vars) from[number] = 5;
    std::map<uint32_t, double> moved = from;
    apply_key_event(moved, event, 0);
    for (const auto& [number, value] : moved) {
      if (n.ends_with("_up") || n == "flaps_extend") {
        EXPECT_GT(value, from[number]) << n;
      } else if (n.ends_with("_down") || n == "flaps_retract") {
        EXPECT_LT(value, from[number]) << n;
      }
    }
  }
  EXPECT_EQ(describe_key_event(0x100DE), "flaps_extend (0x100DE)");
  EXPECT_EQ(describe_key_event(0x12345), "0x12345");
}

}  // namespace
}  // namespace gh
