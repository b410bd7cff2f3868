/*
 * Places needle bitmaps, sprite textures and moving-image strips on the background by composing
 * small affine maps. Affine holds its members in the order xx, yx, xy, yy, x0, y0.
 */
#include "host/runtime/element_geometry.h"

#include <algorithm>
#include <cmath>

#include "host/runtime/degrees.h"

namespace gh {

namespace {

// Gives the map that applies b first and then a. Chains are read right to left.
Affine multiply(const Affine& a, const Affine& b) {  // a after b
  return {a.xx * b.xx + a.xy * b.yx, a.yx * b.xx + a.yy * b.yx,
          a.xx * b.xy + a.xy * b.yy, a.yx * b.xy + a.yy * b.yy,
          a.xx * b.x0 + a.xy * b.y0 + a.x0, a.yx * b.x0 + a.yy * b.y0 + a.y0};
}

Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
Affine scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
// Turn by `degrees` clockwise on a y-down screen: (1, 0) towards (0, 1).
Affine turn_clockwise(double degrees) {
  const SinCos t = sin_cos_degrees(degrees);
  // With t = 90, the point (1, 0) goes to (xx, yx) = (0, 1), so the turn runs clockwise on a
  // y-down screen.
  return {t.cos, t.sin, -t.sin, t.cos, 0, 0};
}

}  // namespace

Affine needle_transform(PointD pivot_bg, PointD pivot_bitmap, double degrees) {
  // With pivot_bitmap (10, 5), pivot_bg (100, 100) and 90 degrees, the bitmap point (20, 5)
  // becomes (10, 0), then (0, 10), then (100, 110).
  return multiply(translate(pivot_bg.x, pivot_bg.y),
                  multiply(turn_clockwise(degrees),
                           translate(-pivot_bitmap.x, -pivot_bitmap.y)));
}

Affine sprite_transform(PointD middle, double scale_x, double scale_y,
                        PointD shift, double ccw_degrees, PointD turning_point) {
  // The steps run in this order: centre, scale, shift, turn, place. Because of that, the shift
  // follows the texture's own axes and is already magnified.
  Affine a = translate(-middle.x, -middle.y);
  a = multiply(scale(scale_x, scale_y), a);
  a = multiply(translate(shift.x, shift.y), a);
  a = multiply(turn_clockwise(-ccw_degrees), a);
  return multiply(translate(turning_point.x, turning_point.y), a);
}

double moving_image_offset(double value, double min, double max,
                           int strip_len, int window_len) {
  // A degenerate range gives offset 0 and keeps the division below from dividing by zero.
  if (!std::isfinite(min) || !std::isfinite(max) || min == max) return 0.0;
  double f = (value - min) / (max - min);
  // A NaN value gives offset 0, and an infinite value clamps to an end. With value 75, min 50, max
  // 100, strip 300 and window 100, f is 0.5 and the offset is 100. A strip shorter than its window
  // gives 0.
  f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
  return f * std::max(0, strip_len - window_len);
}

}  // namespace gh
