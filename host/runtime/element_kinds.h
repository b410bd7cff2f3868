// The element kinds, one row each: what the host's generic code knows about
// a kind's record. The element engine takes from its row a record's size,
// the variable records it refreshes, the axes it updates and the pictures it
// installs; `inspect` lists the fields the row names. Offsets are those of
// record_layout.h; what a kind draws is the engine's (ElementEngine::plot).
#pragma once
#include <cstdint>
#include <span>

#include "host/runtime/element_state.h"

namespace gh {

// How `inspect` shows a field of a kind's record.
enum class FieldShape {
  variable,           // `count` variable records in a row: number and name
  hex,                // a word best read in hexadecimal: callbacks, colours, flags
  integer,            // int32
  real,               // double
  point,              // two int32: x, y
  real_pair,          // two floats: x, y
  font_face,          // a fixed-size face name, and the face drawn for it
  calibration_table,  // a needle's table with the angles the host computed
  highlight_list,
};

struct RecordField {
  const char* name;
  uint32_t offset;
  FieldShape shape;
  uint32_t count = 1;     // variable records in a row (more than one: a list),
                          // or the bytes of a font face
  bool only_800 = false;  // a field of version 800 records only
};

// One value an element takes at each update: its callback's result, or else
// the value of its variable record. The callback is given the variable record
// (header version 610) or the element (800).
struct ElementAxis {
  const char* name;       // "x": its callback is the "x callback" in faults
                          // and the field x_callback
  const char* var_field;  // the field name of its variable record: "x_var"
  uint32_t var;           // offset of the variable record
  uint32_t callback_610;  // offset of the callback
  uint32_t callback_800;  // the same, in version 800 records
  // Fields that belong with the axis (its scale, its range), listed after it.
  std::span<const RecordField> fields = {};

  uint32_t callback(uint32_t header_version) const {
    return header_version == 800 ? callback_800 : callback_610;
  }
};

// Whether install loads the picture resource_id + second_picture_offset too.
enum class SecondPicture {
  never,
  always,   // the moving image's window, the sprite's mask
  counted,  // when the record's picture count is 2 or more (the icon's)
};

struct ElementKindInfo {
  uint32_t type;  // the record's element_type
  ElementKind kind;
  const char* name;
  uint32_t size_610, size_800;
  // In the order the engine keeps their values: x, y, rotation or the value.
  std::span<const ElementAxis> axes;
  // Variable records besides the axes' (the string's source variables).
  std::span<const uint32_t> other_variables;
  SecondPicture second_picture;
  uint32_t picture_count = 0;  // offset of the count SecondPicture::counted reads
  // The kind's fields after its axes' (inspect lists the axes first).
  std::span<const RecordField> fields;

  uint32_t size(uint32_t header_version) const {
    return header_version == 800 ? size_800 : size_610;
  }
  // Calls f(offset) for every variable record of the kind.
  template <typename F>
  void for_each_variable(F&& f) const {
    for (const ElementAxis& axis : axes) f(axis.var);
    for (uint32_t var : other_variables) f(var);
  }
};

inline constexpr size_t max_element_axes = 3;

// The row of a record's element_type, or null for a type no kind has.
const ElementKindInfo* find_element_kind(uint32_t type);
const ElementKindInfo& element_kind(ElementKind kind);

}  // namespace gh
