// The built-in cruise state and the built-in short flight.
//
// Units are the host's: 61 knots; 63 1/128 knot; 64 Mach, 65535 = 3.2;
// 136/170 rotor speed, 16384 = 100 %; 138 pounds per hour; 142 pressure
// ratio, 10240 = 1.0; 179 exhaust temperature, 15240 = 900 degrees C;
// fuel quantities 292..305 in gallons (292 is the left tank's capacity, so
// the fuel-used counter counts left-tank burn); 318 trim, +-16384; 325, 328,
// 329 lever and flap positions, 16383 = full; 40 course deviation +-127;
// 41 glideslope deviation +-120; 70 turn rate, 546 = standard rate.
#include "host/panel/scenario.h"

namespace gh {

// The returned map uses the units listed above. For example, {64, 0.78 * 65535 / 3.2} gives about
// 15974 for Mach .78, and 136 = 14008 is 14008 / 16384 = 85.5 %. Likewise 142 = 19968 is a ratio
// of 1.95, 179 = 9525 is 9525 / 15240 * 900 = about 562 C, and 63 = 340 * 128 = 43520 is 340 knots
// in 1/128 knot.
std::map<uint32_t, double> builtin_cruise_state() {
  return {
      {3, 14}, {4, 25}, {5, 40}, {336, 2.35},           // clock
      {61, 280}, {63, 340 * 128.0}, {64, 0.78 * 65535 / 3.2},
      {116, 285},                                       // speed bug
      {81, 268}, {107, 270}, {45, 275},                 // heading, bug, course
      {40, -18}, {41, 24}, {43, 1}, {44, 1}, {49, 1},   // nav and glideslope
      {69, 0}, {70, 0}, {279, 1},                       // turn coordinator
      {136, 14008}, {170, 14910},                       // 85.5 %, 91 %
      {179, 9525}, {142, 19968}, {138, 3150},           // 562 C, 1.95, 3150 pph
      {292, 3000}, {294, 0}, {296, 0},                  // left tank capacity
      {304, 1510}, {303, 2600}, {305, 1520},            // tanks about half
      {318, -1800}, {325, 0}, {328, 0}, {329, 0},       // trim, levers, flaps
      {128, 0}, {67, 0},                                // reversers, stall
  };
}

// Each line is a time in seconds followed by assignments; two lines with the same time (600 below)
// both apply at that time. Ramps interpolate between ramp keyframes: indicated_airspeed is 0 at 70
// and 165 at 100, so at 85 it reads 82.5. Steps hold: stall_warning is 1 from 30 to 33.
const std::string& builtin_flight_text() {
  // Lines that repeat a value already reached, such as engine1_rpm=0 at 5 or the cruise values at
  // 340, pin the start of the next ramp to that time. Without them, the ramp would run from the
  // earlier keyframe. The maximum_speed steps are knots times 128: 29440 is 230 kt, 39040 is 305
  // kt, 25600 is 200 kt and 21760 is 170 kt. Flap and lever values are fractions of 16383: 6553 is
  // about 40 % and 8192 is half. The mach ramp values use the Mach scale of variable 64, so 15970
  // is about .78.
  static const std::string text = R"(# A short flight in ten minutes of scenario time.
duration 600
# The clock runs with the flight from 07:40:00 (see the fly command).
# VAR=VALUE is a ramp keyframe: it runs linearly to the variable's next
# keyframe when that one is a ramp too, and holds otherwise.
# VAR:=VALUE is a step: the value jumps at that time and holds.
# Parked: engines off, turn coordinator unpowered (flag out), no ILS signal,
# course 270 set, speed bug at the takeoff speed, clean maximum speed 340 kt.
0     clock_readout:=0 indicated_airspeed=0 maximum_speed:=43520 mach=0 speed_bug:=150
0     heading=90 heading_bug:=90 selected_course:=270 nav_deviation:=0 glideslope_deviation:=0
0     nav_to_from:=0 glideslope_signal:=0 nav_signal:=0 slip=0 turn_rate=0 turn_coordinator_power:=0
0     engine1_rpm=0 engine2_rpm=0 engine2_egt=0 engine1_epr=10240 engine1_fuel_flow=0
0     fuel_left_capacity:=3000 fuel_left_aux_capacity:=0 fuel_left_tip_capacity:=0
0     fuel_left_quantity=2900 fuel_center_quantity=4000 fuel_right_quantity=2900
0     elevator_trim:=0 speedbrake_lever=0 flap_lever=0 flap_position=0 reverse_thrust:=0 stall_warning:=0
# engine start: power on, the turn coordinator's flag stows
5     turn_coordinator_power:=1 engine1_rpm=0 engine2_rpm=0 engine2_egt=0
25    engine1_rpm=3900 engine2_rpm=5100 engine2_egt=7400 engine1_fuel_flow=900
# stall warning test
30    stall_warning:=1
33    stall_warning:=0
35    engine1_rpm=4100 engine2_rpm=5300 engine2_egt=6600 engine1_fuel_flow=850 engine1_epr=10600
# taxi with flaps and trim set for takeoff: maximum speed 230 kt with flaps
40    flap_lever=0 flap_position=0 heading=90 turn_rate=0
45    elevator_trim:=-2500
52    flap_lever=6553 flap_position=6553 heading=90 slip=0 maximum_speed:=29440
60    heading=180 turn_rate=546 slip=40
68    heading=270 turn_rate=0 slip=0
# takeoff
70    indicated_airspeed=0 engine1_rpm=4100 engine2_rpm=5300 engine2_egt=6600 engine1_fuel_flow=850 engine1_epr=10600 mach=0 elevator_trim=-2500
78    engine1_rpm=15000 engine2_rpm=15600 engine2_egt=11200 engine1_fuel_flow=7200 engine1_epr=22500
100   indicated_airspeed=165 mach=3780
106   indicated_airspeed=175 flap_lever=6553 flap_position=6553
# climb, flaps up: clean maximum speed again, bug to the climb speed
115   flap_lever=0 flap_position=0 indicated_airspeed=210 engine1_rpm=14300 engine2_rpm=15000 engine2_egt=10400 engine1_fuel_flow=5600 engine1_epr=21000
116   maximum_speed:=43520 speed_bug:=290
180   indicated_airspeed=290 mach=10300 elevator_trim=-1200 heading=270 turn_rate=0 maximum_speed=43520
# a turn to the cruise heading
185   heading=270 turn_rate=0 slip=0
200   heading=330 turn_rate=546 slip=25
205   heading=330 turn_rate=0 slip=0
# cruise at Mach .78: the maximum speed falls to 305 kt (Mach limit) with height
240   indicated_airspeed=280 mach=15970 engine1_rpm=14008 engine2_rpm=14910 engine2_egt=9525 engine1_fuel_flow=3150 engine1_epr=19968 maximum_speed=39040 speed_bug:=280
330   heading=330 turn_rate=0
# descent with speedbrake; a pitot failure freezes the airspeed indicator
340   speedbrake_lever=0 engine1_rpm=14008 engine2_rpm=14910 indicated_airspeed=280 mach=15970 maximum_speed=39040
350   fail 3
360   speedbrake_lever=8192 engine1_rpm=9800 engine2_rpm=11000 engine2_egt=6900 engine1_fuel_flow=1100 engine1_epr=13200
390   repair 3
420   indicated_airspeed=250 mach=9000 speedbrake_lever=8192 maximum_speed=43520
430   speedbrake_lever=0 selected_course:=300
# ILS approach: localizer and glideslope alive, TO arrow; flap speeds
440   nav_signal:=1 glideslope_signal:=1 nav_to_from:=1 heading=330 nav_deviation=-110 glideslope_deviation=110 speed_bug:=140
460   heading=300 nav_deviation=-40 glideslope_deviation=60 indicated_airspeed=200 elevator_trim=-2000
470   flap_lever=8192 flap_position=8192 indicated_airspeed=180 maximum_speed:=25600
500   nav_deviation=12 glideslope_deviation=-15 flap_lever=16383 flap_position=16383 indicated_airspeed=140 engine1_rpm=11500 engine2_rpm=12500 engine1_fuel_flow=2400 maximum_speed:=21760
540   nav_deviation=0 glideslope_deviation=0 indicated_airspeed=132 mach=1270
# landing: speedbrake up and reversers at touchdown, reversers off at 60 kt
555   indicated_airspeed=128 speedbrake_lever=0 engine1_rpm=11500 engine2_rpm=12500
557   speedbrake_lever:=16383 reverse_thrust:=-1 engine1_rpm=15000 engine2_rpm=15600 engine2_egt=9000
575   indicated_airspeed=60 engine1_rpm=15000 engine2_rpm=15600 speedbrake_lever=16383 flap_lever=16383 flap_position=16383
578   reverse_thrust:=0 engine1_rpm=5000 engine2_rpm=6000 engine2_egt=7000
# taxi clear: speedbrake and flaps up
600   indicated_airspeed=0 mach=0 speedbrake_lever=0 flap_lever=0 flap_position=0 engine1_rpm=4100 engine2_rpm=5300 engine2_egt=6400 engine1_fuel_flow=850 engine1_epr=10600
600   fuel_left_quantity=2350 fuel_center_quantity=3500 fuel_right_quantity=2350
)";
  // The text is a function-local static built on the first call, so every caller gets a reference
  // to the same string, which lives until program end.
  return text;
}

}  // namespace gh
