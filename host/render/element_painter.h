// Draws one plotted element onto a Cairo context whose user space is the
// gauge background (pixels, y downward).
#pragma once
#include <cairo.h>
#include <pixman.h>

#include <array>
#include <optional>

#include "host/render/picture_surfaces.h"
#include "host/runtime/element_state.h"

namespace gh::render {

// Draws the element as its state says. Hidden elements and pictures the
// module does not have draw nothing. Failed elements (failure action 3) are
// drawn, then tinted red so the failure is visible.
// `pictures` keeps the surfaces made for one gauge, for its next paints.
void paint_element(cairo_t* cr, const ElementState& element,
                   PictureSurfaces& pictures);

// Whether a picture placed by `placement` (bitmap pixel -> background
// pixel) is drawn at all: its factors and offsets finite and sensible, the
// map invertible. Module values that are not numbers place nothing.
bool placeable(const Affine& placement);

// Paints several elements in turn on one context, whose clip, target and
// operator do not change in between: the clip's extents are worked out
// once. With `clip_rect` (x0, y0, x1, y1 in the target's pixels: the
// rectangle that, with the target's edges, is the whole clip), a text box
// or turned picture that lies wholly within the clip's whole pixels is
// composed onto the target's pixels directly: the same operation without
// Cairo's set-up for it. Pixels are those paint_element draws.
class ElementPainter {
 public:
  ElementPainter(cairo_t* cr, PictureSurfaces& pictures,
                 std::optional<std::array<double, 4>> clip_rect = std::nullopt);
  // Device pixels: the clip's extents, and the whole pixels it covers
  // fully (x0, y0, x1, y1; empty without a `clip_rect`).
  struct Clip {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int inner_x0 = 0, inner_y0 = 0, inner_x1 = 0, inner_y1 = 0;
  };
  static Clip clip_of(cairo_t* cr, std::optional<std::array<double, 4>> clip_rect);
  // With the clip as clip_of gave it for this context, clip and matrix.
  ElementPainter(cairo_t* cr, PictureSurfaces& pictures, const Clip& clip);
  ~ElementPainter();
  ElementPainter(const ElementPainter&) = delete;
  ElementPainter& operator=(const ElementPainter&) = delete;
  void paint(const ElementState& element);

  // The target's pixels (x0, y0, x1, y1) the paints so far may have
  // changed: none when nothing was drawn, and no rectangle (nullopt) when
  // that is not known (any pixel within the clip).
  struct Drawn {
    bool anything = false, known = true;
    std::array<int, 4> rect{};
    void add(const std::array<int, 4>& r);  // x0, y0, x1, y1
  };
  const Drawn& drawn() const { return drawn_; }

 private:
  cairo_t* cr_;
  PictureSurfaces& pictures_;
  Clip clip_;
  Drawn drawn_;
  pixman_image_t* target_ = nullptr;  // over the target's pixels
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace gh::render
