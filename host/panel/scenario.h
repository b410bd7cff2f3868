// Flights: host variable values over time, plus key events and host
// failures at given times.
//
//   # comment
//   duration 600            ; seconds (default: the last time mentioned)
//   0     61=0  64=0        ; keyframes: linear from one keyframe of a
//   30    61=140            ;   variable to its next one
//   31    116:=150          ; a step: the value jumps and holds
//   45    event 0x100DE 0   ; a key event (number, value)
//   300   fail 2            ; host failure 2 becomes active
//   330   repair 2
//
// Times are seconds from the start and may come in any order; a variable
// holds its first keyframe's value before it and its last one after it.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Keyframe {
  double time = 0, value = 0;
  bool step = false;  // jump at `time` instead of ramping towards it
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

  // The value of each track at time t.
  std::map<uint32_t, double> values_at(double t) const;
  // True while a track is between two of its keyframes with different values.
  bool moving(uint32_t var, double t) const;
};

Scenario parse_scenario(const std::string& text, const std::string& path);
Scenario load_scenario(const std::string& path);

// The flight used when none is named: engine start, taxi, takeoff, climb,
// cruise, descent, an ILS approach and the landing roll, with one failure.
const std::string& builtin_flight_text();

// A cruise state at about FL350 for single pictures of the panel.
std::map<uint32_t, double> builtin_cruise_state();

}  // namespace gh
