// The drawing floor the bench compares a panel frame with: the elements of
// one plot painted again with the same Cairo operations (same transforms,
// filter, masks), but from surfaces made once beforehand and with no module
// code, no element engine and no text layout: the surfaces are those the
// gauge's painter keeps (render::PictureSurfaces). Strings are drawn once into
// their own box-sized surface and composited like a bitmap.
#pragma once
#include <cairo.h>

#include <vector>

#include "host/render/element_painter.h"

namespace gh::cli {

class FloorScene {
 public:
  // `pictures`: the surfaces the gauge's painter uses.
  FloorScene(const std::vector<ElementState>& elements,
             render::PictureSurfaces& pictures);
  ~FloorScene();
  FloorScene(const FloorScene&) = delete;
  FloorScene& operator=(const FloorScene&) = delete;

  // Paints every element, bottom first, in the context's user space.
  void paint(cairo_t* cr) const;

 private:
  // One compositing operation: `source` painted, or masked by `mask` when
  // there is one.
  struct Composite {
    cairo_pattern_t* source = nullptr;
    cairo_pattern_t* mask = nullptr;
  };
  void add(const render::PictureSurface& picture, const cairo_matrix_t& bitmap_to_user,
           const render::PictureSurface* mask = nullptr, PointD mask_at = {});
  void add_window(const render::WindowLayers* window, PointD window_top_left,
                  const render::PictureSurface* content,
                  const cairo_matrix_t& content_to_user);
  void add_text(const StringState& text);

  std::vector<Composite> composites_;
};

}  // namespace gh::cli
