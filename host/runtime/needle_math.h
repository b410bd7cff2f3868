// The pure geometry of needles: calibration tables, turn-rate limits.
//
// Angles are degrees, clockwise on the screen (y grows downward): 0 points
// right, 90 down, -90 up.
#pragma once
#include <span>
#include <vector>

namespace gh {

// Direction from `from` to `to` in the clockwise convention, in (-180, 180].
double direction_degrees(double from_x, double from_y, double to_x,
                         double to_y);

struct TablePoint {
  double value = 0;
  double degrees = 0;  // direction of the point as seen from the pivot
};

// Makes the angles of consecutive points continuous, each step taken in the
// table's own direction of turn (the sign of the sum of the shortest steps),
// so a table that turns clockwise through +-180 keeps turning clockwise.
std::vector<TablePoint> unwrap_table(std::span<const TablePoint> points);

// The angle for `value` on an unwrapped table: linear between neighbouring
// points, the end angles outside the table. An empty table gives the value
// itself; a NaN value gives the first point.
double table_angle(std::span<const TablePoint> unwrapped, double value);

// The next needle angle: the target itself when max_per_tick <= 0,
// otherwise at most max_per_tick degrees away from `previous`.
double rate_limited_angle(double previous, double target, double max_per_tick);

}  // namespace gh
