/*
 * Turns a flat run of mouse records into areas with absolute positions, then resolves a click to
 * one of them. parse_mouse_list keeps a stack of the indices of open parents: type 1 opens a
 * group, type 2 adds a child, type 3 closes the innermost group and type 0 ends the list. Each
 * area stores its parent index and depth, and hit_area walks those to find where a click lands.
 */
#include "host/runtime/mouse_areas.h"

#include <string>

namespace gh {

namespace {

// Prefix for every error message, so a broken list names the record at fault.
std::string at(int index) { return "mouse list record " + std::to_string(index) + ": "; }

}  // namespace

std::vector<MouseArea> parse_mouse_list(
    const std::function<RawMouseRect(int)>& record, int gauge_width,
    int gauge_height) {
  std::vector<MouseArea> areas;
  std::vector<int> open;  // indices of open parents, innermost last
  // Set once the outermost group closes. A record of type 1 or 2 after that throws, so a valid
  // list holds exactly one top-level group.
  bool list_closed_group = false;
  for (int i = 0; i < max_mouse_records; ++i) {
    RawMouseRect r = record(i);
    switch (r.rect_type) {
      case 0:  // end of list
        if (!open.empty()) throw MouseListError(at(i) + "end of list inside an open group");
        if (!list_closed_group) throw MouseListError(at(i) + "list has no group");
        return areas;
      case 1:
      case 2: {
        if (list_closed_group && open.empty())
          throw MouseListError(at(i) + "record after the outermost group ended");
        if (r.rect_type == 2 && open.empty())
          throw MouseListError(at(i) + "child outside any group");
        if (r.width < 0 || r.height < 0)
          throw MouseListError(at(i) + "negative size");
        MouseArea a;
        a.is_parent = r.rect_type == 1;
        a.depth = static_cast<int>(open.size());
        a.parent = open.empty() ? -1 : open.back();
        // Offsets are added to the innermost open parent's already absolute position. For example,
        // a parent at (10, 20) with a child record at (5, 5) gives a child at (15, 25).
        int64_t ox = open.empty() ? 0 : areas[open.back()].x;
        int64_t oy = open.empty() ? 0 : areas[open.back()].y;
        int64_t ax = ox + r.x, ay = oy + r.y;
        // With both the position and the size at most half the int32 range, adding them cannot
        // overflow an int.
        if (ax < INT32_MIN / 2 || ax > INT32_MAX / 2 || ay < INT32_MIN / 2 ||
            ay > INT32_MAX / 2 || r.width > INT32_MAX / 2 || r.height > INT32_MAX / 2)
          throw MouseListError(at(i) + "rectangle out of range");
        a.x = int(ax);
        a.y = int(ay);
        a.width = r.width;
        a.height = r.height;
        // Only an outermost parent can reach this test, because a child with no open group has
        // already thrown.
        if (open.empty() && r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) {
          a.width = gauge_width;
          a.height = gauge_height;
        }
        a.cursor = r.cursor;
        a.help_id = r.help_id;
        a.mouse_flags = r.mouse_flags;
        a.event_id = r.event_id;
        a.function = r.mouse_function;
        areas.push_back(a);
        if (a.is_parent) {
          // The new parent is already in areas when this throws. Once eight groups are open, the
          // next parent is rejected, so parents reach depth 7 at most.
          if (static_cast<int>(open.size()) >= max_mouse_nesting)
            throw MouseListError(at(i) + "groups nested too deep");
          open.push_back(static_cast<int>(areas.size()) - 1);
        }
        break;
      }
      case 3:
        if (open.empty()) throw MouseListError(at(i) + "end of group without a group");
        open.pop_back();
        if (open.empty()) list_closed_group = true;
        break;
      default:
        throw MouseListError(at(i) + "unknown record type " + std::to_string(r.rect_type));
    }
  }
  // Reached only when max_mouse_records records pass without a type 0.
  throw MouseListError("mouse list has no end record within " +
                       std::to_string(max_mouse_records) + " records");
}

std::optional<size_t> hit_area(const std::vector<MouseArea>& areas, int x, int y) {
  std::optional<size_t> parent;
  // Among parents whose whole chain contains the point, the deepest wins. On equal depth, the
  // earliest in the list stays, because the comparison is strict.
  for (size_t i = 0; i < areas.size(); ++i) {
    const MouseArea& a = areas[i];
    if (!a.is_parent || !a.contains(x, y)) continue;
    // A parent only counts when its own parent chain contains the point too.
    bool chain = true;
    for (int p = a.parent; p >= 0; p = areas[p].parent)
      if (!areas[p].contains(x, y)) chain = false;
    if (chain && (!parent || a.depth > areas[*parent].depth)) parent = i;
  }
  if (!parent) return std::nullopt;
  // Only direct non-parent children of the chosen parent are checked, in list order.
  for (size_t i = 0; i < areas.size(); ++i) {
    const MouseArea& a = areas[i];
    if (!a.is_parent && a.parent == int(*parent) && a.contains(x, y)) return i;
  }
  return parent;
}

}  // namespace gh
