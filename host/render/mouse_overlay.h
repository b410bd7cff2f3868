// Outlines a gauge's mouse areas over its picture, for panel authors:
// parents dashed grey with their help id, click areas solid (cyan for key
// events, magenta for module functions) labelled with the event number or
// "fn", the cursor and any help id, one item a line. Labels keep a fixed pixel size whatever
// the output scale.
#pragma once
#include <cairo.h>

#include <string>
#include <vector>

#include "host/runtime/gauge_instance.h"

namespace gh::render {

void draw_mouse_overlay(cairo_t* cr, const std::vector<MouseArea>& areas);

// The label drawn in an area, one item a line: "ev 0x100FE", "cursor 2",
// "help 0xA107".
std::string mouse_area_label(const MouseArea& area);

}  // namespace gh::render
