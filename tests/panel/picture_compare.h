// Compares a rendered picture with a stored reference, forgiving what moves
// between Cairo, pixman and FreeType versions and nothing else.
//
// A pixel matches when some reference pixel within one pixel of it is
// within `channel_tolerance` levels in every channel; the pictures match
// when at most `max_mismatched_pixels` do not. Anti-aliased edges and glyphs
// shift by a fraction of a pixel between library versions, which the
// one-pixel neighbourhood and 48 levels absorb, while a misplaced gauge, a
// changed digit or a clock hand one minute off (six degrees on a hand forty
// pixels long) leaves dozens to thousands of pixels unmatched.
#pragma once
#include <cairo.h>

#include <string>

namespace gh::test {

struct CompareResult {
  bool same_size = false;
  long mismatched = 0;
  long total = 0;
};

CompareResult compare_pictures(cairo_surface_t* picture, cairo_surface_t* reference,
                               int channel_tolerance = 48);

inline constexpr long max_mismatched_pixels = 20;

}  // namespace gh::test
