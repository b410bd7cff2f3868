/*
 * Maps a gauge value to a needle angle. Calibration points are first made continuous across the
 * ±180 seam by unwrap_table, then interpolated linearly by table_angle. rate_limited_angle caps
 * how far the needle moves per tick.
 */
#include "host/runtime/needle_math.h"

#include <cmath>

#include "host/runtime/degrees.h"

namespace gh {

namespace {

// The shortest turn from a to b, in (-180, 180].
double shortest_step(double step) {
  return signed_degrees(step);
}

// The turn in a fixed direction: [0, 360) clockwise, (-360, 0] otherwise.
double directed_step(double step, bool clockwise) {
  double s = exact_fmod(step, 360.0);
  // Example: a raw step of -340 with s = -340 becomes 20 when turning clockwise.
  if (clockwise) return s < 0 ? s + 360.0 : s;
  return s > 0 ? s - 360.0 : s;
}

}  // namespace

double direction_degrees(double from_x, double from_y, double to_x,
                         double to_y) {
  double d = atan2_degrees(to_y - from_y, to_x - from_x);
  // Folds -180 onto 180 so the result stays in (-180, 180].
  return d == -180.0 ? 180.0 : d;
}

std::vector<TablePoint> unwrap_table(std::span<const TablePoint> points) {
  std::vector<TablePoint> out(points.begin(), points.end());
  double total = 0;
  for (size_t i = 1; i < points.size(); ++i)
    total += shortest_step(points[i].degrees - points[i - 1].degrees);
  // A total of exactly zero counts as clockwise.
  bool clockwise = total >= 0;
  for (size_t i = 1; i < out.size(); ++i)
    out[i].degrees =
        out[i - 1].degrees +
        directed_step(points[i].degrees - points[i - 1].degrees, clockwise);
  return out;
}

double table_angle(std::span<const TablePoint> t, double value) {
  if (t.empty()) return value;
  // NaN is handled first because it fails every comparison below and would otherwise be
  // interpolated into a NaN angle.
  if (std::isnan(value) || value <= t.front().value) return t.front().degrees;
  if (value >= t.back().value) return t.back().degrees;
  for (size_t i = 1; i < t.size(); ++i) {
    if (value > t[i].value) continue;
    double span = t[i].value - t[i - 1].value;
    // A point that repeats the previous value takes the later angle, which avoids dividing by
    // zero.
    if (span <= 0) return t[i].degrees;
    // Example: points (0, 0°) and (10, 90°) with value 5 give f = 0.5 and an angle of 45°.
    double f = (value - t[i - 1].value) / span;
    return t[i - 1].degrees + f * (t[i].degrees - t[i - 1].degrees);
  }
  return t.back().degrees;
}

double rate_limited_angle(double previous, double target,
                          double max_per_tick) {
  if (max_per_tick <= 0) return target;
  if (target > previous + max_per_tick) return previous + max_per_tick;
  if (target < previous - max_per_tick) return previous - max_per_tick;
  return target;
}

}  // namespace gh
