// Draws one plotted element onto a Cairo context whose user space is the
// gauge background (pixels, y downward).
#pragma once
#include <cairo.h>

#include "host/render/picture_surfaces.h"
#include "host/runtime/element_state.h"

namespace gh::render {

// Draws the element as its state says. Hidden elements and pictures the
// module does not have draw nothing. Failed elements (failure action 3) are
// drawn, then tinted red so the failure is visible.
// `pictures` keeps the surfaces made for one gauge, for its next paints.
void paint_element(cairo_t* cr, const ElementState& element,
                   PictureSurfaces& pictures);

}  // namespace gh::render
