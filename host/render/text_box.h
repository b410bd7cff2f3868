// Draws a string element: a filled box with one line of text in it.
//
// Text height: the font's pixel size is the largest at which a line of
// char_count digit zeros fits the box, both its logical height (ascent plus
// descent) within the box height and its width within the box width. The
// size depends only on the box, face and char_count, never on the text, so a
// readout does not change size as its value changes.
#pragma once
#include <cairo.h>

#include <string>

#include "host/runtime/element_state.h"

namespace gh::render {

void draw_text_box(cairo_t* cr, const StringState& text);

// Where draw_text_box puts a string element's text, for drawing it
// elsewhere with the same font file (a browser): the family drawn
// (fontconfig's stand-in for the face), the weight, the fitted pixel size,
// and the anchor in background pixels: x at the text's left edge, centre
// or right edge as `align` ('l', 'c', 'r') says, y on its baseline.
struct TextPlacement {
  std::string family;
  int weight = 400;
  double size = 0;
  char align = 'l';
  double x = 0, baseline = 0;
};
TextPlacement place_text(const StringState& text);

// The installed font family that fontconfig picks for a record's face name
// (e.g. "Courier New" -> "Liberation Mono").
std::string substituted_font_family(const std::string& face);

// Empty when the face is drawn with itself or with its usual metric-compatible
// stand-in ("Courier New" with "Liberation Mono"); otherwise one line saying
// what was asked, what is drawn instead and which package would help.
std::string font_substitution_warning(const std::string& face);

// The text the box shows: the record's bytes (Windows-1252/Latin-1) as
// UTF-8, never more than char_count characters.
std::string shown_text(const StringState& text);

}  // namespace gh::render
