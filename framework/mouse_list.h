// Rows of a mouse rectangle list, written like the table they come from.
//
// A list is: parent, { child | nested group }, end_group, ..., list_end.
// Children are placed relative to their parent; the outermost parent is the
// whole gauge (all zero).
#pragma once
#include "framework/gauge_records.h"

namespace mouse {

inline constexpr uint32_t click_events = 0x20000000;
inline constexpr uint32_t click_events_repeat = 0x20200000;

// One row of any type; the named rows below are the ones lists use.
constexpr MouseRect row(uint32_t rect_type, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t cursor = -1, uint32_t help_id = 0,
                        uint32_t mouse_flags = 0, uint32_t event_id = 0,
                        MouseFunction function = nullptr) {
  return {.rect_type = rect_type, .x = x, .y = y, .width = width,
          .height = height, .cursor = cursor, .help_id = help_id,
          .mouse_flags = mouse_flags, .event_id = event_id,
          .mouse_function = function, .zero = 0};
}

constexpr MouseRect parent(int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t help_id = 0) {
  return row(layout::mouse_rect::type_parent, x, y, width, height, -1, help_id);
}

// A click area that sends a host key event; no module code runs.
constexpr MouseRect event_child(int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t cursor,
                                uint32_t mouse_flags, uint32_t event_id,
                                uint32_t help_id = 0) {
  return row(layout::mouse_rect::type_child, x, y, width, height, cursor,
             help_id, mouse_flags, event_id);
}

// A click area that calls a module function.
constexpr MouseRect function_child(int32_t x, int32_t y, int32_t width,
                                   int32_t height, int32_t cursor,
                                   uint32_t mouse_flags, MouseFunction function,
                                   uint32_t help_id = 0) {
  return row(layout::mouse_rect::type_child, x, y, width, height, cursor,
             help_id, mouse_flags, 0, function);
}

constexpr MouseRect end_group() {
  return row(layout::mouse_rect::type_end_group, 0, 0, 0, 0);
}

constexpr MouseRect list_end() { return row(layout::mouse_rect::type_end, 0, 0, 0, 0); }

}  // namespace mouse
