// Names, units and slider ranges of the host variables the shipped gauges
// read. Everything the server shows about a variable comes through
// describe_variable, so a shared catalogue can replace this table.
#include <array>

#include "server/gauge_reads.h"

namespace gh::server {
namespace {

struct Entry {
  uint32_t number;
  const char* name;
  const char* unit;
  const char* meaning;
  double min, max;
};

constexpr std::array<Entry, 36> entries = {{
    {3, "clock_hours", "h", "time of day, hours", 0, 23},
    {4, "clock_minutes", "min", "time of day, minutes", 0, 59},
    {5, "clock_seconds", "s", "time of day, seconds", 0, 59},
    {40, "course_deviation", "", "lateral course deviation (80 = outer dot)", -127, 127},
    {41, "glideslope_deviation", "", "glideslope deviation (+-120 = ends)", -120, 120},
    {43, "to_from", "", "1 TO, 2 FROM, other neither", 0, 2},
    {44, "glideslope_signal", "", "0 hides the glideslope marker", 0, 1},
    {45, "selected_course", "deg", "selected course", 0, 359},
    {49, "nav_signal", "", "navigation signal received", 0, 1},
    {61, "airspeed", "kt", "indicated airspeed", 0, 400},
    {63, "max_speed", "1/128 kt", "maximum speed (51200 = 400 kt)", 0, 51200},
    {64, "mach", "65535 = M3.2", "Mach number, raw", 0, 65535},
    {67, "stall_warning", "", "stall warning, not 0 shows it", 0, 1},
    {69, "slip", "", "slip, positive moves the ball right", -127, 127},
    {70, "turn_rate", "546 = std", "rate of turn", -900, 900},
    {81, "heading", "deg", "heading", 0, 359},
    {107, "heading_bug", "deg", "heading bug", 0, 359},
    {116, "speed_bug", "kt", "speed bug", 0, 400},
    {128, "reverser", "", "below zero while reverse thrust is selected", -1, 1},
    {136, "n1_engine1", "16384 = 100 %", "engine 1 rotor speed", 0, 17530},
    {138, "fuel_flow_engine1", "pph", "engine 1 fuel flow", 0, 12000},
    {142, "pressure_ratio_engine1", "10240 = 1.0", "engine 1 pressure ratio", 0, 26624},
    {170, "n2_engine2", "16384 = 100 %", "engine 2 rotor speed", 0, 18022},
    {179, "egt_engine2", "15240 = 900 C", "exhaust gas temperature", 0, 15240},
    {279, "turn_flag", "", "0 shows the warning flag", 0, 1},
    {292, "fuel_reference_1", "gal", "reference fuel quantity", 0, 6000},
    {294, "fuel_reference_2", "gal", "reference fuel quantity", 0, 6000},
    {296, "fuel_reference_3", "gal", "reference fuel quantity", 0, 6000},
    {303, "fuel_centre", "gal", "centre tank fuel quantity", 0, 6000},
    {304, "fuel_left", "gal", "left tank fuel quantity", 0, 3000},
    {305, "fuel_right", "gal", "right tank fuel quantity", 0, 3000},
    {318, "elevator_trim", "", "elevator trim position", -16384, 16384},
    {325, "speedbrake_lever", "", "speedbrake lever, 16384 extended", 0, 16384},
    {328, "flap_lever", "", "flap lever, 16383 fully down", 0, 16383},
    {329, "flap_position", "", "flap position, 16383 fully down", 0, 16383},
    {336, "clock_readout", "", "number in the clock's readout", 0, 99.99},
}};

const Entry* find(uint32_t number) {
  for (const Entry& e : entries)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace

VariableInfo describe_variable(uint32_t number) {
  const Entry* e = find(number);
  if (!e) return {};
  return {.name = e->name, .unit = e->unit, .meaning = e->meaning,
          .range = {e->min, e->max}, .known = true};
}

bool variable_by_name(const std::string& name, uint32_t& number) {
  for (const Entry& e : entries)
    if (name == e.name) return number = e.number, true;
  return false;
}

}  // namespace gh::server
