/*
 * Walks a gauge's element tree and reads a needle's calibration table from emulated module memory.
 * Every pointer is checked against mapped memory and the limits in element_tree.h before anything
 * is read through it. The walk uses an explicit stack instead of recursion, and a sorted address
 * list to catch repeated elements. Both readers raise EmuFault with a message that names the
 * element.
 */
#include "host/runtime/element_tree.h"

#include <algorithm>

#include "host/pe/hex.h"

namespace gh {

namespace L = layout;

namespace {

[[noreturn]] void fail(const std::string& message) { throw EmuFault(message); }

}  // namespace

std::string element_name(uint32_t e) { return "element " + hex(e); }

// Out of line so the header's template can raise the fault without fail, which is local to this
// file.
void failure_list_fault(uint32_t element, const char* what) {
  fail(element_name(element) + " failure list " + what);
}

void walk_element_tree(const GuestMachine& m, uint32_t root, uint32_t header_version,
                       std::vector<TreeElement>& out) {
  // Addresses met so far, sorted: a tree holds each element once.
  std::vector<uint32_t> seen;
  struct Pending {
    uint32_t address;
    int depth;
  };
  // Elements are checked when popped, so a child listed twice, or a link back to an ancestor,
  // fails on its second visit.
  std::vector<Pending> stack{{root, 0}};
  const size_t first = out.size();
  while (!stack.empty()) {
    const Pending n = stack.back();
    stack.pop_back();
    if (n.address == 0 || !m.is_mapped(n.address, L::element::size))
      fail(element_name(n.address) + " lies outside module memory");
    auto at = std::lower_bound(seen.begin(), seen.end(), n.address);
    if (at != seen.end() && *at == n.address)
      fail(element_name(n.address) + " occurs twice in the element tree");
    seen.insert(at, n.address);
    // Depths 0 through max_tree_depth pass. The element count covers only what this call appended,
    // not what out held before.
    if (n.depth > max_tree_depth)
      fail("element tree deeper than " + std::to_string(max_tree_depth) + " levels");
    if (out.size() - first >= size_t(max_tree_elements))
      fail("element tree has more than " + std::to_string(max_tree_elements) + " elements");
    const uint32_t type = m.read_u32(n.address + L::element::element_type);
    const ElementKindInfo* kind = find_element_kind(type);
    if (kind == nullptr)
      fail(element_name(n.address) + " has unknown type " + std::to_string(type));
    // Only element::size was known to be mapped before the type was read; the kind's full size for
    // this header version is checked now.
    if (!m.is_mapped(n.address, kind->size(header_version)))
      fail(element_name(n.address) + " record runs outside module memory");
    out.push_back({n.address, n.depth, kind});
    const uint32_t list = m.read_u32(n.address + L::element::next_list);
    if (list == 0) continue;
    // Children go on the stack last first, so the first is walked next.
    const size_t before = stack.size();
    // The zero end must appear within the first max_children words of the list.
    for (int i = 0;; ++i) {
      if (i >= max_children) fail(element_name(n.address) + " next_list has no end");
      if (!m.is_mapped(list + 4 * i, 4))
        fail(element_name(n.address) + " next_list lies outside module memory");
      const uint32_t child = m.read_u32(list + 4 * i);
      if (child == 0) break;
      stack.push_back({child, n.depth + 1});
    }
    // Example: the list A, B, C is pushed as A, B, C and reversed to C, B, A, so A is popped next
    // and each child's subtree follows in list order.
    std::reverse(stack.begin() + before, stack.end());
  }
}

std::vector<CalibrationPoint> read_calibration_table(const GuestMachine& m, uint32_t needle) {
  namespace N = L::needle;
  namespace P = L::nonlinearity_point;
  const int32_t count = m.read_i32(needle + N::calibration_count);
  const uint32_t table = m.read_u32(needle + N::calibration_table);
  if (count < 0 || count > max_table_points)
    fail(element_name(needle) + " calibration_count " + std::to_string(count) + " out of range");
  std::vector<CalibrationPoint> points;
  // A count of 0 returns before the pointer is looked at. Since count is at most max_table_points,
  // count * P::size cannot overflow.
  if (count == 0) return points;
  if (table == 0 || !m.is_mapped(table, uint32_t(count) * P::size))
    fail(element_name(needle) + " calibration table lies outside module memory");
  points.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = table + i * P::size;
    points.push_back({p, m.read_i32(p + P::x), m.read_i32(p + P::y), m.read_f64(p + P::value),
                      m.read_f64(p + P::degrees)});
  }
  return points;
}

}  // namespace gh
