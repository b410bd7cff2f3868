// A gauge's last picture, kept and repainted only when what it shows
// changed.
//
// The canvas covers the whole output pixels of the gauge's box (its
// rectangle on some output, in output pixels, possibly fractional) and is
// transparent outside the box. show() compares the plotted element states
// with those it last painted (exactly: every field of every element) and
// repaints only when they differ, when the box moved or when asked to; a
// panel composes kept canvases instead of drawing every gauge every frame.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/render/cairo_handles.h"
#include "host/render/element_painter.h"
#include "host/render/picture_surfaces.h"
#include "host/runtime/element_state.h"

namespace gh::render {

// Where a gauge goes on an output.
struct CanvasBox {
  double x = 0, y = 0;           // top-left corner, output pixels
  double width = 0, height = 0;  // output pixels
  int background_width = 0, background_height = 0;  // the gauge's own pixels
  bool operator==(const CanvasBox&) const = default;
};

// An opaque colour a canvas starts from instead of transparency.
struct Backdrop {
  double red = 0, green = 0, blue = 0;
};

class GaugeCanvas {
 public:
  // `pictures`: the gauge's kept surfaces; must outlive the canvas. With a
  // `backdrop` (the colour of whatever lies below the gauge, when that is
  // one colour), the kept picture is the gauge over that colour: opaque,
  // so it is composed by copying and nothing below needs drawing first.
  //
  // With a backdrop and a `home` (an ARGB32 image surface in the output's
  // pixels, which the canvas then keeps a reference to), the kept picture
  // is held in the home's own pixels wherever the box lies wholly within
  // it: repainting draws straight onto the output and composing is
  // nothing. Only for a gauge whose pixels no other gauge composes onto
  // and nothing else draws over.
  explicit GaugeCanvas(PictureSurfaces& pictures, std::optional<Backdrop> backdrop = std::nullopt,
                       cairo_surface_t* home = nullptr);

  // Makes the kept picture show `elements` in `box`; returns true when it
  // repainted. A box without area keeps nothing.
  bool show(const std::vector<ElementState>& elements, const CanvasBox& box,
            bool repaint = false);

  // The kept picture (null before the first show or for an empty box) and
  // its top-left output pixel.
  cairo_surface_t* surface() const { return surface_.get(); }
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Every pixel of the kept picture is opaque: composing it covers its
  // rectangle whatever lies below.
  bool opaque() const { return surface_ && opaque_; }
  // The kept picture is held in its home's pixels (composing is nothing).
  bool in_place() const { return surface_ && in_place_; }

  // Paints the kept picture at its place on `cr` (whose user space must be
  // output pixels): a copy of whole pixels, blended at the box's edges.
  void compose(cairo_t* cr) const;

 private:
  bool covered_by_background() const;
  // Repaints the kept picture from shown_.
  void paint();
  // Paints shown_[first, end) in the box, over whatever the surface holds;
  // returns the pixels (x0, y0, x1, y1) that may have changed, none when
  // not known.
  std::optional<std::array<int, 4>> paint_from(size_t first, size_t end = SIZE_MAX);

  // The picture after its fixed layers alone: the leading static pictures
  // (at least the first element; the gauge's background and overlays) over
  // the cleared or backdrop surface, with the states it was painted from.
  // A repaint whose fixed layers are unchanged starts from a copy of it
  // instead of clearing and drawing them again. Not kept when the only
  // fixed layer is a background that covers the box (drawing it is
  // already a copy).
  Surface base_;
  std::vector<ElementState> base_state_;
  // Outside this rectangle (x0, y0, x1, y1) the surface holds the base's
  // pixels (what the last paint drew over the base lay within it): a
  // repaint from the base copies back only these. Unknown: all of them.
  std::optional<std::array<int, 4>> over_base_;

  PictureSurfaces* pictures_;
  std::optional<Backdrop> backdrop_;
  Surface home_;  // declared before surface_, which may hold its pixels
  bool in_place_ = false;
  bool opaque_ = false;  // every pixel drawn opaque: no clearing, composed by copying
  Surface surface_;
  // Contexts on surface_, kept from paint to paint: one as made, one
  // clipped to the box with user space the gauge's background.
  Context whole_, clipped_;
  ElementPainter::Clip clip_;  // of clipped_
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  CanvasBox box_;
  std::vector<ElementState> shown_;
  bool painted_ = false;
};

}  // namespace gh::render
