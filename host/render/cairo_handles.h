// Owning handles for Cairo objects, so every early return releases them.
#pragma once
#include <cairo.h>

#include <memory>

namespace gh::render {

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

// A transparent ARGB32 surface of the given pixel size.
inline Surface make_surface(int width, int height) {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

inline Context make_context(cairo_surface_t* target) {
  return Context(cairo_create(target));
}

}  // namespace gh::render
