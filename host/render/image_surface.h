// Turns decoded bitmaps into Cairo surfaces the element painter composes.
#pragma once
#include "cairo_handles.h"
#include "pe/dib.h"

namespace gh::render {

// Pure black, the colour that draw flag 0x1 leaves out.
inline constexpr uint32_t pure_black = 0x000000;
// Near black (1, 1, 1): where a window shows the strip or texture behind it.
inline constexpr uint32_t window_see_through = 0x010101;

// An opaque copy of the bitmap; with black_transparent its pure-black
// pixels become fully transparent.
Surface image_to_surface(const Image& image, bool black_transparent);

// A window picture split into what it does:
//  - see_through: opaque where the window is near black (1, 1, 1), i.e. where
//    the strip or texture shows; transparent elsewhere. Used as a mask.
//  - ornament: the window's own pixels that are neither pure black nor near
//    black (for example a fixed aircraft symbol); drawn over what shows
//    through. Pure black is never painted: it only means "nothing shows".
struct WindowLayers {
  Surface see_through;
  Surface ornament;
};
WindowLayers split_window(const Image& window);

}  // namespace gh::render
