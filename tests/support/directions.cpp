/*
 * Compares needle directions in degrees: the signed difference folded into (-180, 180], and the
 * bearing from one point to another.
 */
#include "tests/support/directions.h"

#include <cmath>
#include <numbers>

namespace gauge_test {

double direction_difference(double a, double b) {
  // fmod keeps the sign of a - b, so d starts in (-360, 360) and one fold each way suffices. For
  // 10 and 350: fmod(-340, 360) is -340, plus 360 gives 20.
  double d = std::fmod(a - b, 360.0);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d;
}

double direction_to(gh::PointD from, double to_x, double to_y) {
  // With y growing downward, atan2 gives the clockwise-from-right angle, in (-180, 180].
  return std::atan2(to_y - from.y, to_x - from.x) * 180 / std::numbers::pi;
}

}  // namespace gauge_test
