// Draws one plotted element onto a Cairo context whose user space is the
// gauge background (pixels, y downward).
#pragma once
#include <cairo.h>

#include <cstdint>
#include <functional>

#include "pe/dib.h"
#include "runtime/element_state.h"

namespace gh::render {

// The module's decoded pictures by resource id; null when there is none.
using PictureLookup = std::function<const Image*(uint32_t resource_id)>;

// Draws the element as its state says. Hidden elements and pictures the
// module does not have draw nothing. Failed elements (failure action 3) are
// drawn, then tinted red so the failure is visible.
void paint_element(cairo_t* cr, const ElementState& element,
                   const PictureLookup& pictures);

}  // namespace gh::render
