// Reading a gauge's element tree and the lists its records point to, with
// the limits the host holds every module to. The element engine, `inspect`,
// the live server and the tests read records through these, so a broken
// tree or list stops at the same place, with the same words, everywhere.
//
// Each reader throws EmuFault at the first record that breaks a limit or
// lies outside module memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/runtime/element_kinds.h"
#include "host/emu/guest_machine.h"
#include "framework/record_layout.h"

namespace gh {

// What a tree and its lists may hold: levels below the root, elements,
// children of one element, records of a failure list, calibration points.
inline constexpr int max_tree_depth = 32, max_tree_elements = 1024, max_children = 64,
                     max_failure_records = 64, max_table_points = 256;

// "element 0x1234", as faults name an element.
std::string element_name(uint32_t element);

struct TreeElement {
  uint32_t address;
  int depth;  // 0: the root
  const ElementKindInfo* kind;
};

// The tree under `root` in drawing order: parent first, then each child of
// its next_list in order. Each element's whole record (its kind's size in
// this header version) is in module memory. Appends to `out` as it goes, so
// after a fault `out` holds the elements read before it.
void walk_element_tree(const GuestMachine& m, uint32_t root, uint32_t header_version,
                       std::vector<TreeElement>& out);

// Calls f(failure_key, failure_action) for each record of the element's
// failure list before its end record (key 0).
template <typename F>
void for_each_failure_record(const GuestMachine& m, uint32_t element, F&& f);

struct CalibrationPoint {
  uint32_t address;  // of the point record
  int32_t x, y;
  double value;
  double degrees;  // written by the host at install
};

// A needle's calibration table as its record holds it.
std::vector<CalibrationPoint> read_calibration_table(const GuestMachine& m, uint32_t needle);

// ---- implementation ----

[[noreturn]] void failure_list_fault(uint32_t element, const char* what);

template <typename F>
void for_each_failure_record(const GuestMachine& m, uint32_t element, F&& f) {
  namespace R = layout::failure_record;
  const uint32_t list = m.read_u32(element + layout::element::failure_list);
  if (list == 0) return;
  for (int i = 0; i < max_failure_records; ++i) {
    const uint32_t r = list + i * R::size;
    if (!m.is_mapped(r, R::size)) failure_list_fault(element, "lies outside module memory");
    const uint32_t key = m.read_u32(r + R::failure_key);
    if (key == 0) return;
    f(key, m.read_u32(r + R::failure_action));
  }
  failure_list_fault(element, "has no end record");
}

}  // namespace gh
