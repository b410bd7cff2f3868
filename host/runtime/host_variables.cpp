/*
 * Builds the catalogue of named host variables and answers lookups on it by number, by name and
 * from text a user typed. host_variables() builds the catalogue once, sorted by number, so that
 * find_host_variable by number can binary-search it, while lookup by name scans it in order.
 * parse_host_variable and describe_host_variable turn between typed text and numbers for messages,
 * and variable_name_hint offers a close name when typed text matches none.
 */
#include "host/runtime/host_variables.h"

#include <algorithm>
#include <charconv>

#include "host/runtime/did_you_mean.h"

namespace gh {
namespace {

// Each row holds number, name, unit, meaning, slider min, max and step, then the modules that read
// the variable; the order rows are written in does not matter because of the sort below.
std::vector<HostVariable> make_catalogue() {
  std::vector<HostVariable> v = {
      {3, "clock_hours", "hours", "hours of the time of day (the dial shows 12 hours)", 0, 23, 1,
       {"Orvane.Clock"}},
      {4, "clock_minutes", "minutes", "minutes of the time of day", 0, 59, 1, {"Orvane.Clock"}},
      {5, "clock_seconds", "seconds", "seconds of the time of day", 0, 59, 1, {"Orvane.Clock"}},
      {40, "nav_deviation", "80 = outer dot",
       "lateral deviation from the selected course (negative: the course is to the left)", -127,
       127, 1, {"Orvane_hsi"}},
      {41, "glideslope_deviation", "100 = outer dot",
       "glideslope deviation; positive moves the pointer down (held at +-120)", -120, 120, 1,
       {"Orvane_hsi", "orvane_glideslope"}},
      {43, "nav_to_from", "1 TO, 2 FROM",
       "TO/FROM indication, read as an integer: 1 TO, 2 FROM, other values neither", 0, 2, 1,
       {"Orvane_hsi"}},
      {44, "glideslope_signal", "0 or 1",
       "glideslope signal received; 0 shows the glideslope flag and hides the marker", 0, 1, 1,
       {"Orvane_hsi", "orvane_glideslope"}},
      {45, "selected_course", "degrees", "course selected on the course knob", 0, 359, 1,
       {"Orvane_hsi"}},
      {49, "nav_signal", "-1, 0 or 1",
       "navigation signal: 0 none (NAV flag shown), positive the TO/FROM arrow per "
       "nav_to_from, negative flag and arrows hidden",
       -1, 1, 1, {"Orvane_hsi"}},
      {61, "indicated_airspeed", "knots", "indicated airspeed (the dial ends at 400)", 0, 400, 1,
       {"orvane_airspeed"}},
      {63, "maximum_speed", "1/128 knot",
       "maximum allowed speed for the red-and-white pointer (51200 = 400 kt)", 0, 51200, 128,
       {"orvane_airspeed"}},
      {64, "mach", "65535 = Mach 3.2", "Mach number (20480 = Mach 1.0)", 0, 20480, 16,
       {"orvane_airspeed"}},
      {67, "stall_warning", "0 or 1", "stall warning; any value other than 0 lights STALL", 0, 1, 1,
       {"orvane_stall"}},
      {69, "slip", "ball units", "slip; positive moves the ball right (100 = 55 pixels)", -100, 100,
       1, {"Orvane.TurnCoord"}},
      {70, "turn_rate", "546 = standard rate",
       "rate of turn; positive turns right (held at +-900)", -900, 900, 1, {"Orvane.TurnCoord"}},
      {81, "heading", "degrees", "magnetic heading", 0, 359, 1, {"Orvane_hsi"}},
      {107, "heading_bug", "degrees", "heading bug set on the heading knob", 0, 359, 1,
       {"Orvane_hsi"}},
      {116, "speed_bug", "knots", "speed bug on the airspeed rim", 0, 400, 1, {"orvane_airspeed"}},
      {128, "reverse_thrust", "negative = selected",
       "below zero while reverse thrust is selected (both reverser lamps lit)", -1, 0, 1,
       {"orvane_reverser"}},
      {136, "engine1_rpm", "16384 = 100 %", "engine 1 rotor speed (the face is lettered N2)", 0,
       17531, 16, {"Orvane.N1Eng1"}},
      {138, "engine1_fuel_flow", "pounds per hour", "engine 1 fuel flow", 0, 12000, 10,
       {"Orvane.FuelFlow1"}},
      {142, "engine1_epr", "10240 = 1.0", "engine 1 engine pressure ratio", 0, 26624, 16,
       {"Orvane.PressRatio1"}},
      {170, "engine2_rpm", "16384 = 100 %", "engine 2 rotor speed (the face is lettered N1)", 0,
       18022, 16, {"Orvane.N2Eng2"}},
      {179, "engine2_egt", "15240 = 900 degrees C", "engine 2 exhaust gas temperature", 0, 15240,
       16, {"Orvane.EGT2"}},
      {279, "turn_coordinator_power", "0 or 1",
       "turn coordinator powered: 0 shows the warning flag, other values stow it", 0, 1, 1,
       {"Orvane.TurnCoord"}},
      {292, "fuel_left_capacity", "gallons",
       "left tank capacity: added by the fuel-used readout, part of the left tank's full scale", 0,
       10000, 10, {"Orvane.FuelFlow1", "Orvane.LeftTank"}},
      {294, "fuel_left_aux_capacity", "gallons",
       "second left capacity: added by the fuel-used readout, part of the left tank's full scale",
       0, 10000, 10, {"Orvane.FuelFlow1", "Orvane.LeftTank"}},
      {296, "fuel_left_tip_capacity", "gallons",
       "third left capacity: part of the left tank's full scale", 0, 10000, 10,
       {"Orvane.LeftTank"}},
      {303, "fuel_center_quantity", "gallons", "centre tank quantity, part of the total", 0, 10000,
       10, {"Orvane.TotalFuel"}},
      {304, "fuel_left_quantity", "gallons",
       "left tank quantity (the left tank gauge, the total and the fuel used)", 0, 10000, 10,
       {"Orvane.FuelFlow1", "Orvane.LeftTank", "Orvane.TotalFuel"}},
      {305, "fuel_right_quantity", "gallons", "right tank quantity, part of the total", 0, 10000,
       10, {"Orvane.TotalFuel"}},
      {318, "elevator_trim", "16384 = full", "stabiliser trim, -16384 full nose down to +16384",
       -16384, 16384, 64, {"Orvane.Trim"}},
      {325, "speedbrake_lever", "16384 = extended", "speedbrake lever, 0 retracted", 0, 16384, 64,
       {"orvane_speedbrake"}},
      {328, "flap_lever", "16383 = fully down", "flap lever position, 0 up", 0, 16383, 64,
       {"orvane_flaps"}},
      {329, "flap_position", "16383 = fully down", "flap position, 0 up", 0, 16383, 64,
       {"Orvane.FlapDial"}},
      {336, "clock_readout", "number", "the number in the clock's readout box (two decimals)", 0,
       99.99, 0.01, {"Orvane.Clock"}},
  };
  // find_host_variable's lower_bound depends on this order; if two rows shared a number, which of
  // them a lookup returns would be unspecified, since std::sort is not stable.
  std::sort(v.begin(), v.end(),
            [](const HostVariable& a, const HostVariable& b) { return a.number < b.number; });
  return v;
}

}  // namespace

const std::vector<HostVariable>& host_variables() {
  // A function-local static, built on the first call; every pointer returned by the find functions
  // points into it and stays valid for the rest of the program.
  static const std::vector<HostVariable> catalogue = make_catalogue();
  return catalogue;
}

const HostVariable* find_host_variable(uint32_t number) {
  const auto& all = host_variables();
  // lower_bound gives the first row whose number is not below the one asked for: asking for 42
  // lands on row 43, which fails the equality test below and gives null.
  auto it = std::lower_bound(all.begin(), all.end(), number,
                             [](const HostVariable& v, uint32_t n) { return v.number < n; });
  return it != all.end() && it->number == number ? &*it : nullptr;
}

const HostVariable* find_host_variable(std::string_view name) {
  // An exact, case-sensitive comparison: "Indicated_Airspeed" finds nothing.
  for (const HostVariable& v : host_variables())
    if (v.name == name) return &v;
  return nullptr;
}

std::string variable_name_hint(const std::string& typed) {
  // The name list is rebuilt from the catalogue on each call.
  std::vector<std::string> names;
  for (const HostVariable& v : host_variables()) names.push_back(v.name);
  return did_you_mean(typed, names);
}

std::optional<uint32_t> parse_host_variable(std::string_view text) {
  // Empty text is neither a number nor a name.
  if (text.empty()) return std::nullopt;
  int base = 10;
  // "0x" alone is too short to count as a prefix; it is parsed in base 10, stops at the 'x' and
  // then fails the name lookup.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t n = 0;
  // from_chars takes no sign or spaces, so "-5" fails. A value too large for 32 bits also fails
  // rather than wrapping.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
  // The whole text must be consumed: "61" gives 61, "0x3D" gives 61, but "61a" parses 61 and stops
  // early, so it goes on to the name lookup and gives nullopt.
  if (ec == std::errc() && end == text.data() + text.size()) return n;
  // Text with a hex prefix is never tried as a name.
  if (base == 16) return std::nullopt;
  if (const HostVariable* v = find_host_variable(text)) return v->number;
  return std::nullopt;
}

std::string describe_host_variable(uint32_t number) {
  const HostVariable* v = find_host_variable(number);
  // Unlisted numbers print bare, as "4711".
  return v ? std::to_string(number) + " (" + v->name + ")" : std::to_string(number);
}

}  // namespace gh
