// The horizontal situation indicator's geometry, shared by its records, its
// artwork and the tests: where the card and the needles turn, the windows
// the card and the deviation bar show through, each needle's bitmap with the
// pixel of it placed on the pivot, the glideslope parts and the two knobs
// whose halves are the click areas.
#pragma once
#include "framework/pointer_bitmap.h"

namespace hsi_geometry {

inline constexpr int width = 354, height = 351;  // the face bitmap

// The compass card turns about (card_x, card_y) and shows through a disc
// of card_window_radius about it, in a window whose top-left is
// (card_window_x, card_window_y).
inline constexpr int card_x = 178, card_y = 186;
inline constexpr int card_window_x = 50, card_window_y = 58;
inline constexpr int card_window_width = 257, card_window_height = 256;
inline constexpr int card_window_radius = 128;

// The needles and the deviation bar turn about (pivot_x, pivot_y), two
// pixels above the card's centre; the bar shows through the course disc, in
// a window whose top-left is (deviation_window_x, deviation_window_y).
inline constexpr int pivot_x = 178, pivot_y = 184;
inline constexpr int deviation_window_x = 50, deviation_window_y = 62;
inline constexpr int course_disc_radius = 88;

inline constexpr geometry::Pointer course_disc{217, 177, 108, 88};
inline constexpr geometry::Pointer heading_bug{23, 23, -105, 11};
inline constexpr geometry::Pointer nav_flag{40, 42, -27, -8};
inline constexpr geometry::Pointer to_from_arrow{15, 24, -27, 11};

// The glideslope pointer's top-left at no deviation, and the flag's.
inline constexpr int glideslope_pointer_x = 27, glideslope_pointer_y = 176;
inline constexpr int glideslope_flag_x = 30, glideslope_flag_y = 129;

// A knob at the bottom corners: two click areas half_width wide side by
// side with a pixel between them, lowering on the left and raising on the
// right; the knob is drawn about the pixel between them, half_width down.
struct Knob {
  int x, y;
};
inline constexpr int knob_half_width = 33, knob_height = 68;
inline constexpr Knob course_knob{0, 285};
inline constexpr Knob heading_knob{278, 285};

}  // namespace hsi_geometry
