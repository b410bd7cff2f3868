// Mouse rectangle lists: parsing the list grammar and the hit rule.
//
//   list  = group, end
//   group = parent, { child | group }, end-of-group
//
// Children are placed relative to their parent; the outermost parent with
// an all-zero rectangle stands for the whole gauge.
#pragma once
#include <cstdint>
#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/runtime/gauge_services.h"

namespace gh {

struct MouseListError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One record as stored in module memory.
struct RawMouseRect {
  uint32_t rect_type = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t cursor = -1;
  uint32_t help_id = 0, mouse_flags = 0, event_id = 0, mouse_function = 0;
};

inline constexpr int max_mouse_records = 512;
inline constexpr int max_mouse_nesting = 8;

// Parses records read one by one through `record(i)` until the end record;
// throws MouseListError naming the record index on a broken list.
std::vector<MouseArea> parse_mouse_list(
    const std::function<RawMouseRect(int index)>& record, int gauge_width,
    int gauge_height);

// Index of the area a click at (x, y) lands in: among the children of the
// innermost parent that contains the point, the first that contains it;
// failing that the innermost parent itself; nullopt when no parent does.
std::optional<size_t> hit_area(const std::vector<MouseArea>& areas, int x,
                               int y);

// Bit of mouse_flags for a left-button click; areas without it take none.
inline constexpr uint32_t mouse_left_click = 0x20000000;

}  // namespace gh
