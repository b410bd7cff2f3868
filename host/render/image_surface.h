// Turns decoded bitmaps into Cairo surfaces the element painter composes.
#pragma once
#include "host/render/cairo_handles.h"
#include "host/pe/dib.h"

namespace gh::render {

// Pure black, the colour that draw flag 0x1 leaves out.
inline constexpr uint32_t pure_black = 0x000000;
// Near black (1, 1, 1): where a window shows the strip or texture behind it.
inline constexpr uint32_t window_see_through = 0x010101;

// The part of a bitmap that shows, as a surface: the smallest rectangle
// holding every pixel that is drawn, with (x, y) its top-left corner in the
// bitmap. Everything outside it is transparent, so leaving it out changes
// no pixel of the picture, while Cairo composes only what is left: a needle
// or an overlay is mostly transparent. The surface is null when nothing of
// the bitmap shows.
//
// A surface with no transparent pixel is made without alpha (RGB24): Cairo
// then copies it where it covers what it is drawn on instead of blending.
//
// A resampled picture holds the same part of the bitmap at another size,
// moved by a fraction of its pixel so that it lands on whole output pixels:
// its pixel (u, v) is bitmap point (x + (u - phase_x) / scale_x,
// y + (v - phase_y) / scale_y).
struct PictureSurface {
  Surface surface;
  int x = 0, y = 0;
  double scale_x = 1, scale_y = 1;
  double phase_x = 0, phase_y = 0;
};

// An opaque copy of the bitmap; with black_transparent its pure-black
// pixels become fully transparent.
PictureSurface image_to_surface(const Image& image, bool black_transparent);

// `picture` resampled by (scale_x, scale_y) with Cairo's good filter, once;
// edges that cover part of a pixel become partly transparent, so the result
// always has alpha (or is A8 like an A8 source).
PictureSurface resample(const PictureSurface& picture, double scale_x, double scale_y,
                        double phase_x = 0, double phase_y = 0);

// A window picture split into what it does:
//  - see_through: an alpha mask, opaque where the window is near black
//    (1, 1, 1), i.e. where the strip or texture shows; transparent
//    elsewhere.
//  - ornament: the window's own pixels that are neither pure black nor near
//    black (for example a fixed aircraft symbol); drawn over what shows
//    through. Pure black is never painted: it only means "nothing shows".
struct WindowLayers {
  PictureSurface see_through;
  PictureSurface ornament;
};
WindowLayers split_window(const Image& window);

// How a picture is used, for drawing it elsewhere (a browser): as drawn
// (opaque), with pure black left out (draw flag 0x1), or one layer of a
// window picture (the see-through mask as opaque white where the strip or
// texture shows, and the ornament).
enum class PictureLayer { opaque, black_transparent, see_through, ornament };

// The layer as an ARGB32 surface of the bitmap's whole size (transparent
// where nothing of it shows), made by the functions above; null for an
// empty bitmap.
Surface picture_layer(const Image& image, PictureLayer layer);

}  // namespace gh::render
