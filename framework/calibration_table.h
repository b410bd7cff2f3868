// A needle's calibration table from the face points it aims at.
#pragma once
#include <array>
#include <cstddef>

#include "framework/gauge_records.h"

// The table of `points` (each with x, y and value), in the same order; the
// degrees of every point are left to the host. The points are plain data in
// a gauge's geometry header, so that its artwork marks the same pixels.
template <typename Point, std::size_t N>
constexpr std::array<NonlinearityPoint, N> calibration_table(
    const Point (&points)[N]) {
  std::array<NonlinearityPoint, N> table{};
  for (std::size_t i = 0; i < N; ++i)
    table[i] = {.x = points[i].x, .y = points[i].y, .value = double(points[i].value),
                .degrees = 0.0};
  return table;
}
