/*
 * Tests parsing and playback of scenario text. Parsing is checked through interpolated values, the
 * order of actions and file:line error messages. Playback drives a HostEnvironment frame by frame
 * through ScenarioPlayer::advance and checks how ramps, steps, outside writes, events, failures
 * and the clock combine.
 */
#include <gtest/gtest.h>

#include <optional>

#include "host/panel/scenario.h"
#include "tests/panel/refusals.h"

namespace gh {
namespace {

// '=' keyframes ramp linearly to the next '=' of the same variable, while ':=' jumps at its time
// and then holds.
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
  // At 15 the ramp from 100 at 10 to 50 at 20 is halfway, giving 75. At 19.9 it is 99% of the way,
  // giving 50.5, and the bug stays at 100 until its step at 20.
  struct Case { double t, airspeed, bug; } cases[] = {
      {0, 0, 100}, {5, 50, 100}, {10, 100, 100}, {15, 75, 100},
      {19.9, 100 - 50 * 0.99, 100}, {20, 50, 200}, {99, 50, 200}};
  for (const Case& c : cases) {
    auto v = s.values_at(c.t);
    EXPECT_NEAR(v.at(61), c.airspeed, 1e-9) << c.t;
    EXPECT_EQ(v.at(116), c.bug) << c.t;
  }
  // The fail at 12 comes before the event at 15 even though it is written after it, so actions are
  // ordered by time.
  ASSERT_EQ(s.actions.size(), 3u);
  EXPECT_EQ(s.actions[0].kind, ScenarioAction::fail);
  EXPECT_EQ(s.actions[1].kind, ScenarioAction::event);
  EXPECT_EQ(s.actions[1].number, 0x101F5u);
  EXPECT_EQ(s.actions[1].value, 150u);
  EXPECT_EQ(s.actions[2].kind, ScenarioAction::repair);
}

// Each message begins with the file name passed to parse_scenario and the line it failed on, for
// example 'f:2:' for a bad second line.
TEST(Scenario, ErrorsNameFileAndLine) {
  const Refusal cases[] = {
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
      // A length the host could never fly, or a number of frames past any
      // counter, is refused instead of flown as one frame.
      {"duration 1e300\n", "f:1: duration must be at most 31622400 seconds (a year)"},
      {"1e12 61=1\n", "f:1: time must be at most 31622400 seconds (a year)"},
      {"duration -5\n", "f:1: duration must not be negative"},
      {"0 airspeed=1\n",
       "f:1: unknown variable 'airspeed' (a number or a name from 'gaugehost vars')"},
      {"0 :=1\n", "f:1: unknown variable '' (a number or a name from 'gaugehost vars')"},
  };
  // The message must match exactly, and any text that parses counts as a failure.
  expect_refused<ScenarioError>(cases,
                                [](const std::string& text) { parse_scenario(text, "f"); });
}

// Plays a scenario frame by frame into an environment whose variable
// starts at `before`; a click (any write from outside the scenario) may
// come before a frame.
struct Frame {
  double t;
  std::optional<double> click;  // written to the variable before the frame
  double expected;              // the variable after the frame
};

constexpr double before = -7;  // the panel's own value before the flight

// Parses the text and seeds the variable with before. Then, for each frame, it applies the click
// if there is one, advances to the frame's time and checks the variable.
void fly(const char* name, const std::string& text, uint32_t var,
         const std::vector<Frame>& frames) {
  Scenario s = parse_scenario(text, name);
  HostEnvironment env;
  env.set_var(var, before);
  ScenarioPlayer player(s, false);
  for (const Frame& f : frames) {
    if (f.click) env.set_var(var, *f.click);
    player.advance(f.t, env);
    EXPECT_DOUBLE_EQ(env.var(var), f.expected) << name << " at t=" << f.t;
  }
}

// Before a variable's first keyframe the player leaves it alone. Keyframes passed between two
// frames still apply on the later frame. An outside write lasts until the scenario next writes the
// variable: on a ramp that happens at the very next frame, while on a step, or after a ramp has
// ended, it waits for the next keyframe.
TEST(ScenarioPlayer, StepsRampsAndClicks) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t var;
    std::vector<Frame> frames;
  } cases[] = {
      // No frame lands on t = 2: the step still takes effect and holds.
      {"step last", "duration 10\n0 279=0\n2 279:=1\n", 279,
       {{0, {}, 0}, {1, {}, 0}, {1.9, {}, 0}, {2.5, {}, 1}, {5, {}, 1}, {10, {}, 1}}},
      {"step only: untouched before it", "duration 10\n4 116:=150\n", 116,
       {{0, {}, before}, {3, {}, before}, {4.5, {}, 150}, {10, {}, 150}}},
      {"step first, then ramps", "0 61:=100\n5 61=200\n10 61=300\n", 61,
       {{0, {}, 100}, {4, {}, 100}, {5, {}, 200}, {7.5, {}, 250}, {10, {}, 300}}},
      {"no ramp into a step", "0 61=0\n10 61:=100\n", 61,
       {{0, {}, 0}, {5, {}, 0}, {9.9, {}, 0}, {10, {}, 100}}},
      {"ramp ends then holds", "duration 10\n2 61=0\n4 61=100\n", 61,
       {{0, {}, before}, {3, {}, 50}, {4, {}, 100}, {9, {}, 100}}},
      {"same time: the later keyframe wins", "duration 9\n0 61=1\n5 61:=10 61:=20\n", 61,
       {{0, {}, 1}, {6, {}, 20}, {9, {}, 20}}},
      {"a click holds until the scenario's next keyframe", "duration 10\n0 279:=1\n6 279:=1\n",
       279, {{0, {}, 1}, {2, 0, 0}, {5, {}, 0}, {7, {}, 1}, {8, 0, 0}, {10, {}, 0}}},
      {"a click on a ramp lasts one frame", "0 61=0\n10 61=100\n", 61,
       {{0, {}, 0}, {2, {}, 20}, {3, 999, 30}, {10, {}, 100}}},
      {"a click after a ramp holds", "duration 10\n0 61=0\n4 61=100\n", 61,
       {{2, {}, 50}, {4.5, {}, 100}, {5, 30, 30}, {8, {}, 30}, {10, {}, 30}}},
      {"a step between frames undone before the next", "duration 9\n0 61:=0\n2 61:=5\n3 61:=0\n",
       61, {{0, {}, 0}, {1, 40, 40}, {4, {}, 0}}},
  };
  for (const Case& c : cases) fly(c.name, c.text, c.var, c.frames);
}

// The event at t = 2 leaves 116 at 250 rather than the step's 200 from the same time. The failure
// keyed 3 is active from 2 until its repair at 5.
TEST(ScenarioPlayer, EventsAndFailuresFollowTheVariablesOfTheirFrame) {
  Scenario s = parse_scenario(
      "duration 10\n0 116:=100\n2 116:=200\n2 fail 3\n2 event 0x101F5 250\n5 repair 3\n", "f");
  HostEnvironment env;
  ScenarioPlayer player(s, false);
  player.advance(0, env);
  EXPECT_EQ(env.var(116), 100);
  EXPECT_FALSE(env.failure_active(3));
  player.advance(3, env);  // the step and then the event, both from t = 2
  EXPECT_EQ(env.var(116), 250);
  EXPECT_TRUE(env.failure_active(3));
  ASSERT_EQ(env.key_events().size(), 1u);
  player.advance(6, env);
  EXPECT_FALSE(env.failure_active(3));
  EXPECT_EQ(env.var(116), 250);  // the event's value holds
}

// Variables 3, 4 and 5 hold the clock's hours, minutes and seconds.
TEST(ScenarioPlayer, ClockRunsUnlessTheScenarioSetsIt) {
  Scenario runs = parse_scenario("duration 4000\n0 61=0\n", "f");
  HostEnvironment env;
  ScenarioPlayer(runs).advance(3725, env);  // 07:40:00 + 1:02:05
  EXPECT_EQ(env.var(3), 8);
  EXPECT_EQ(env.var(4), 42);
  EXPECT_EQ(env.var(5), 5);
  // Once the scenario steps clock_hours, the clock no longer runs: five seconds in, variable 3 is
  // 14 and variable 4 reads 0 instead of 40.
  Scenario fixed = parse_scenario("duration 10\n0 clock_hours:=14\n", "f");
  HostEnvironment env2;
  ScenarioPlayer(fixed).advance(5, env2);
  EXPECT_EQ(env2.var(3), 14);
  EXPECT_EQ(env2.var(4), 0);
}

TEST(Scenario, VariablesByName) {
  // Names, hexadecimal numbers and decimal numbers all select variables. indicated_airspeed is 61,
  // 0x74 is 116 and mach is 64, so the second line's keyframe joins the first one's track.
  Scenario s = parse_scenario("0 indicated_airspeed=100 0x74:=5 mach=1\n10 61=200\n", "f");
  EXPECT_EQ(s.tracks.at(61).size(), 2u);
  EXPECT_EQ(s.value_at(61, 5), 150);
  EXPECT_EQ(s.value_at(116, 5), 5);
  EXPECT_EQ(s.value_at(64, 5), 1);
}

// The values are sampled straight from the parsed scenario without a player, and each probe time
// falls in a different phase of the flight.
TEST(Scenario, BuiltinFlightCoversEveryPhase) {
  Scenario s = parse_scenario(builtin_flight_text(), "builtin");
  EXPECT_EQ(s.duration, 600);
  auto at = [&](double t, uint32_t var) { return s.values_at(t).at(var); };
  EXPECT_EQ(at(0, 136), 0);                // engines off at the start
  EXPECT_GT(at(40, 136), 3000);            // started
  EXPECT_GT(at(60, 329), 6000);            // takeoff flaps while taxiing
  EXPECT_GT(at(106, 61), 150);             // airborne
  // Variable 64 holds Mach scaled by 65535/3.2, so Mach 0.78 is stored as about 15974.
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
