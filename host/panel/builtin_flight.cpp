// The built-in cruise state and the built-in short flight.
//
// Units are the host's: 61 knots; 63 1/128 knot; 64 Mach, 65535 = 3.2;
// 136/170 rotor speed, 16384 = 100 %; 138 pounds per hour; 142 pressure
// ratio, 10240 = 1.0; 179 exhaust temperature, 15240 = 900 degrees C;
// fuel quantities 292..305 in gallons (292 is the left tank's capacity, so
// the fuel-used counter counts left-tank burn); 318 trim, +-16384; 325, 328,
// 329 lever and flap positions, 16383 = full; 40 course deviation +-127;
// 41 glideslope deviation +-120; 70 turn rate, 546 = standard rate.
#include "panel/scenario.h"

namespace gh {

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

const std::string& builtin_flight_text() {
  static const std::string text = R"(# A short flight in ten minutes of scenario time.
duration 600
# The clock runs with the flight from 07:40:00 (see the fly command).
# time  variables (VAR=VALUE ramps to the next keyframe, VAR:=VALUE jumps)
0     336=0 61=0 63=0 64=0 116=140 81=90 107=90 45=270 40=0 41=0 43=0 44=0 49=0 69=0 70=0 279=0 136=0 170=0 179=0 142=10240 138=0 292=3000 294=0 296=0 304=2900 303=4000 305=2900 318=0 325=0 328=0 329=0 128=0 67=0
# engine start
5     279:=1 136=0 170=0 179=0
25    136=3900 170=5100 179=7400 138=900
35    136=4100 170=5300 179=6600 138=850 142=10600
# taxi with flaps set for takeoff
40    328=0 329=0 81=90 70=0
52    328=6553 329=6553 81=90 69=0
60    81=180 70=546 69=40
68    81=270 70=0 69=0
# takeoff
70    61=0 136=4100 170=5300 179=6600 138=850 142=10600 64=0 318=-2500
78    136=15000 170=15600 179=11200 138=7200 142=22500
100   61=165 64=3780 63=20480
103   67:=0
106   61=175 328=6553 329=6553
# climb, flaps up
115   328=0 329=0 61=210 136=14300 170=15000 179=10400 138=5600 142=21000
180   61=290 64=10300 318=-1200 81=270 70=0
# a turn to the cruise heading
185   81=270 70=0 69=0
200   81=330 70=546 69=25
205   81=330 70=0 69=0
# cruise (a pitot failure for a while)
240   61=280 64=15970 136=14008 170=14910 179=9525 138=3150 142=19968 304=2700
260   fail 1
300   repair 1
330   81=330 304=2500 70=0
# descent with speedbrake
340   325=0 136=14008 170=14910 61=280 64=15970
360   325=8192 136=9800 170=11000 179=6900 138=1100 142=13200
420   61=250 64=9000 325=8192
430   325=0 44=0 49=0 43=0
# ILS approach: localizer and glideslope alive
440   49:=1 44:=1 43:=1 81=330 45=300 40=-110 41=110
460   81=300 40=-40 41=60 61=200 318=-2000
470   328=8192 329=8192 61=180
500   40=12 41=-15 328=16383 329=16383 61=140 136=11500 170=12500 138=2400
540   40=0 41=0 61=132 64=1270 116=140
# landing: speedbrake and reversers
555   61=128 325=0 128=0 136=11500 170=12500
557   325:=16383 128:=-1 136=15000 170=15600 179=9000
575   61=60 136=15000 170=15600 325=16383
578   128:=0 136=5000 170=6000 179=7000
600   61=0 64=0 325=0 328=0 329=0 136=4100 170=5300 179=6400 138=850 142=10600 44=0 49=0 40=0 41=0 304=2350
)";
  return text;
}

}  // namespace gh
