// Flights: host variable values over time, plus key events and host
// failures at given times.
//
//   # comment
//   duration 600             ; seconds (default: the last time mentioned)
//   0     61=0  mach=0       ; ramp keyframes (VAR=VALUE); VAR is a number
//   30    61=140             ;   or a catalogue name (host_variables.h)
//   31    speed_bug:=150     ; a step keyframe (VAR:=VALUE)
//   45    event 0x100DE 0    ; a key event (number, value)
//   300   fail 2             ; host failure 2 becomes active
//   330   repair 2
//
// Times are seconds from the start and may come in any order; of two
// keyframes of one variable at the same time the later line wins.
//
// What a variable's keyframes say (Scenario::value_at):
// - before its first keyframe: nothing, the panel's state is left alone;
// - from a keyframe on, its value holds until the variable's next keyframe,
//   except that a ramp keyframe followed by another ramp keyframe runs
//   linearly to it; a step never has a ramp running into it, and a step
//   followed by a ramp holds until the ramp keyframe's time;
// - after the last keyframe its value holds.
//
// How the scenario writes them (ScenarioPlayer): in each frame a variable
// is written when one of its keyframes lies in the time since the last
// frame (so a step always takes effect, even repeating the same value) or
// while a ramp moves it. Otherwise it is left alone: what a click, a key
// event or a gauge set holds until the scenario next writes the variable.
// In a frame the variables are written first, then the frame's key events
// and failures are applied in time order.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/runtime/host_environment.h"

namespace gh {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Keyframe {
  double time = 0, value = 0;
  bool step = false;  // VAR:=VALUE
};

struct ScenarioAction {
  enum Kind { event, fail, repair } kind = event;
  double time = 0;
  uint32_t number = 0;  // event or failure number
  uint32_t value = 0;   // event value
};

struct Scenario {
  double duration = 0;
  std::map<uint32_t, std::vector<Keyframe>> tracks;  // sorted by time
  std::vector<ScenarioAction> actions;               // sorted by time

  // What the variable's keyframes say at time t; nullopt before its first
  // keyframe or for a variable without keyframes.
  std::optional<double> value_at(uint32_t var, double t) const;
  // Every variable that has a value at time t.
  std::map<uint32_t, double> values_at(double t) const;
  // True when the scenario writes hours, minutes or seconds (3, 4, 5) itself.
  bool sets_clock() const;
};

Scenario parse_scenario(const std::string& text, const std::string& path);
Scenario load_scenario(const std::string& path);

// Plays a scenario into a host environment, one frame at a time.
class ScenarioPlayer {
 public:
  // With `run_clock`, variables 3, 4 and 5 follow the scenario's time from
  // 07:40:00 unless the scenario sets one of them.
  explicit ScenarioPlayer(const Scenario& scenario, bool run_clock = true);

  // Everything the scenario does after the previous call's time and up to
  // `t` (the first call: up to and including `t`). Times must not decrease.
  void advance(double t, HostEnvironment& env);

 private:
  const Scenario& scenario_;
  bool run_clock_;
  bool started_ = false;
  double last_t_ = 0;
  size_t next_action_ = 0;
  std::map<uint32_t, double> written_;  // the value last written per track
};

// The flight used when none is named: engine start, taxi, takeoff, climb,
// cruise, descent, an ILS approach and the landing roll, with one failure.
const std::string& builtin_flight_text();

// A cruise state at about FL350 for single pictures of the panel.
std::map<uint32_t, double> builtin_cruise_state();

}  // namespace gh
