// What a gauge the host has stopped looks like: its last picture dimmed, its
// frame hatched, the word STOPPED and the short reason.
#pragma once
#include <cairo.h>

#include <string>

namespace gh::render {

// Draws over the rectangle (x, y, width, height) of the current user space.
void draw_stopped_placeholder(cairo_t* cr, double x, double y, double width, double height,
                              const std::string& reason);

// The fault message without the module's file name in front, for the
// placeholder and short reports.
std::string short_stop_reason(const std::string& fault_message, const std::string& module_file);

}  // namespace gh::render
