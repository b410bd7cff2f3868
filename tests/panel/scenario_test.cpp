#include <gtest/gtest.h>

#include "panel/scenario.h"

namespace gh {
namespace {

TEST(Scenario, InterpolatesStepsAndOrdersActions) {
  Scenario s = parse_scenario(R"(# comment
duration 100
0    61=0   116:=100
10   61=100
20   61=50  116:=200 ; step
15   event 0x101F5 150
12   fail 2
30   repair 2
)", "f.txt");
  EXPECT_EQ(s.duration, 100);
  struct Case { double t, airspeed, bug; } cases[] = {
      {0, 0, 100}, {5, 50, 100}, {10, 100, 100}, {15, 75, 100},
      {19.9, 100 - 50 * 0.99, 100}, {20, 50, 200}, {99, 50, 200}};
  for (const Case& c : cases) {
    auto v = s.values_at(c.t);
    EXPECT_NEAR(v.at(61), c.airspeed, 1e-9) << c.t;
    EXPECT_EQ(v.at(116), c.bug) << c.t;
  }
  EXPECT_TRUE(s.moving(61, 5));
  EXPECT_FALSE(s.moving(61, 25));
  ASSERT_EQ(s.actions.size(), 3u);
  EXPECT_EQ(s.actions[0].kind, ScenarioAction::fail);
  EXPECT_EQ(s.actions[1].kind, ScenarioAction::event);
  EXPECT_EQ(s.actions[1].number, 0x101F5u);
  EXPECT_EQ(s.actions[1].value, 150u);
  EXPECT_EQ(s.actions[2].kind, ScenarioAction::repair);
}

TEST(Scenario, ErrorsNameFileAndLine) {
  struct Case { const char* text; const char* message; } cases[] = {
      {"0 61=abc\n", "f:1: bad value 'abc'"},
      {"x 61=1\n", "f:1: bad time 'x'"},
      {"-1 61=1\n", "f:1: time must not be negative"},
      {"0 61=1\n5 event\n", "f:2: expected 'TIME event NUMBER [VALUE]'"},
      {"0 61=1\n5 fail 1.5\n",
       "f:2: failure key must be a whole number from 0 to 4294967295"},
      {"0 61=1\n5 jump\n",
       "f:2: expected VAR=VALUE, VAR:=VALUE, 'event', 'fail' or 'repair' but found 'jump'"},
      {"0 61=1\n", "f:1: the scenario has no length (add 'duration SECONDS')"},
      {"duration 0\n", "f:1: duration must be greater than 0"},
  };
  for (const Case& c : cases) {
    try {
      parse_scenario(c.text, "f");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(Scenario, BuiltinFlightCoversEveryPhase) {
  Scenario s = parse_scenario(builtin_flight_text(), "builtin");
  EXPECT_EQ(s.duration, 600);
  auto at = [&](double t, uint32_t var) { return s.values_at(t).at(var); };
  EXPECT_EQ(at(0, 136), 0);                // engines off at the start
  EXPECT_GT(at(40, 136), 3000);            // started
  EXPECT_GT(at(60, 329), 6000);            // takeoff flaps while taxiing
  EXPECT_GT(at(106, 61), 150);             // airborne
  EXPECT_NEAR(at(240, 64) * 3.2 / 65535, 0.78, 0.01);  // cruise Mach
  EXPECT_GT(at(400, 325), 4000);           // speedbrake in the descent
  EXPECT_NE(at(450, 40), 0);               // course deviation on the ILS
  EXPECT_NE(at(450, 41), 0);               // glideslope deviation
  EXPECT_LT(at(560, 128), 0);              // reversers after touchdown
  EXPECT_GT(at(560, 325), 16000);          // speedbrake on the rollout
  bool failure = false;
  for (const auto& a : s.actions) failure |= a.kind == ScenarioAction::fail;
  EXPECT_TRUE(failure);
}

}  // namespace
}  // namespace gh
