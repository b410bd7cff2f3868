// The turn coordinator's geometry, shared by its records, its artwork and
// the tests: where the needle turns and the rate marks it aims at, its
// bitmap, the slip ball's rest and slide, and the flag's place.
#pragma once
#include "framework/pointer_bitmap.h"

namespace turn_coordinator_geometry {

inline constexpr int size = 302;  // the base and face bitmaps
inline constexpr int pivot_x = 148, pivot_y = 160;

// The face pixel the needle tip aims at for a rate of turn (546 units is a
// standard-rate turn); the face puts a mark through each.
struct RateMark {
  int x, y;
  int value;
};
inline constexpr RateMark rate_marks[] = {
    {70, 50, -900}, {114, 35, -546}, {150, 30, 0}, {186, 35, 546}, {230, 50, 900},
};

inline constexpr geometry::Pointer needle{134, 35, 16, 17};

// The ball rests with its top-left corner at (ball_x, ball_y) and slides
// ball_x_scale pixels right and ball_y_scale pixels down per slip unit.
inline constexpr int ball_x = 140, ball_y = 206;
inline constexpr int ball_width = 30, ball_height = 38;
inline constexpr double ball_x_scale = 0.554688, ball_y_scale = 0.070313;

// The flag's top-left, behind a window on the face.
inline constexpr int flag_x = 220, flag_y = 117;
inline constexpr int flag_width = 25, flag_height = 33;

}  // namespace turn_coordinator_geometry
