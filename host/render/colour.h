// Colour values as gauge records store them: 0x00BBGGRR.
#pragma once
#include <cairo.h>

#include <cstdint>

namespace gh::render {

inline void set_record_colour(cairo_t* cr, uint32_t bbggrr) {
  cairo_set_source_rgb(cr, (bbggrr & 0xFF) / 255.0, ((bbggrr >> 8) & 0xFF) / 255.0,
                       ((bbggrr >> 16) & 0xFF) / 255.0);
}

}  // namespace gh::render
