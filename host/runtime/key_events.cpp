/*
 * Applies the effects of the key events the host acts on to a variable map, and names those events
 * and failure actions for messages. apply_key_event is the only function here that writes
 * variables; it reads current values through get, steps clock, course and heading values with
 * wrapped_step and the flap variables with flap_step. key_event_name lists exactly the event ids
 * that apply_key_event handles.
 */
#include "host/runtime/key_events.h"

#include <algorithm>
#include <cmath>

#include "framework/record_layout.h"
#include "host/pe/hex.h"
#include "host/runtime/degrees.h"

namespace gh {

namespace {

// Reads without inserting; a missing variable counts as 0, as it does in HostEnvironment::var.
double get(const std::map<uint32_t, double>& vars, uint32_t n) {
  auto it = vars.find(n);
  return it == vars.end() ? 0.0 : it->second;
}

// Whole-number value stepped by `step` and wrapped into [0, modulo).
double wrapped_step(double current, int step, int modulo) {
  // A fractional value drops its fraction first (12.7 hours up gives 13), and a NaN or infinite
  // one restarts from 0.
  double base = std::isfinite(current) ? std::floor(current) : 0.0;
  double v = exact_fmod(base + step, double(modulo));
  // A negative remainder is moved up by modulo, so hour 0 stepped down gives 23.
  return v < 0 ? v + modulo : v;
}

// One flap detent up or down from the detent nearest the current position.
double flap_step(double current, int step) {
  // With 4 detents over 16383, a detent is 4095.75: a position of 8000 rounds to detent 2,
  // extending gives 3 and 12287.25, stored as 12287. Detent 4 gives exactly 16383, and the clamp
  // holds any further extend there.
  double detent_size = flap_full / flap_detents;
  double now = std::isfinite(current) ? std::round(current / detent_size) : 0;
  double next = std::clamp(now + step, 0.0, double(flap_detents));
  return std::round(next * detent_size);
}

}  // namespace

const char* key_event_name(uint32_t event_id) {
  // The names say what apply_key_event below does with each.
  struct Named {
    uint32_t id;
    const char* name;
  };
  // The returned names are string literals, valid for the whole program.
  static constexpr Named names[] = {
      {0x10079, "clock_hours_down"},     {0x1007A, "clock_hours_up"},
      {0x1007B, "clock_minutes_down"},   {0x1007C, "clock_minutes_up"},
      {0x1007E, "selected_course_down"}, {0x1007F, "selected_course_up"},
      {0x100DE, "flaps_extend"},         {0x100DF, "flaps_retract"},
      {0x100FD, "clock_readout_up"},     {0x100FE, "clock_readout_down"},
      {0x10157, "heading_bug_up"},       {0x10158, "heading_bug_down"},
      {0x101F5, "speed_bug_set"},
  };
  for (const Named& n : names)
    if (n.id == event_id) return n.name;
  return nullptr;
}

std::string describe_key_event(uint32_t event_id) {
  const char* name = key_event_name(event_id);
  return name ? std::string(name) + " (" + hex(event_id) + ")" : hex(event_id);
}

std::string failure_action_verb(uint32_t action) {
  namespace A = layout::failure_action;
  switch (action) {
    case A::freeze: return "freezes";
    case A::hide: return "hides";
    case A::flag: return "tints";
    // Any other action reads as its number, as in "action 7".
    default: return "action " + std::to_string(action);
  }
}

bool apply_key_event(std::map<uint32_t, double>& vars, uint32_t event_id,
                     uint32_t value) {
  switch (event_id) {
    // The readout is neither wrapped nor clamped.
    case 0x100FD: vars[336] = get(vars, 336) + 1.0; return true;   // readout up
    case 0x100FE: vars[336] = get(vars, 336) - 1.0; return true;   // readout down
    case 0x10079: vars[3] = wrapped_step(get(vars, 3), -1, 24); return true;
    case 0x1007A: vars[3] = wrapped_step(get(vars, 3), +1, 24); return true;
    case 0x1007B: vars[4] = wrapped_step(get(vars, 4), -1, 60); return true;
    case 0x1007C: vars[4] = wrapped_step(get(vars, 4), +1, 60); return true;
    // The value's bits are read as signed, so 0xFFFFFFFF sets the speed bug to -1.
    case 0x101F5: vars[116] = double(int32_t(value)); return true;  // speed bug
    case 0x1007E: vars[45] = wrapped_step(get(vars, 45), -1, 360); return true;
    case 0x1007F: vars[45] = wrapped_step(get(vars, 45), +1, 360); return true;
    case 0x10158: vars[107] = wrapped_step(get(vars, 107), -1, 360); return true;
    case 0x10157: vars[107] = wrapped_step(get(vars, 107), +1, 360); return true;
    case 0x100DE:  // flaps one detent down (extend)
    case 0x100DF: {  // flaps one detent up (retract)
      // Both steps start from the flap position, and the lever is set to the same value so the two
      // always agree after the event.
      double v = flap_step(get(vars, 329), event_id == 0x100DE ? +1 : -1);
      vars[329] = v;
      vars[328] = v;
      return true;
    }
    // Unknown events change nothing; the caller still logs them.
    default: return false;
  }
}

}  // namespace gh
