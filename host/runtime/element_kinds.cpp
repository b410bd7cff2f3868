/*
 * Builds the constant table of element kinds. Each row points at constant arrays kept in per-kind
 * namespaces: the kind's axes, the fields that go with each axis, its other variable records and
 * its other fields. All offsets come from record_layout. Compile-time checks hold row i to
 * element_type i and keep each kind within max_element_axes axes. The lookups then index the table
 * directly.
 */
#include "host/runtime/element_kinds.h"

#include "framework/record_layout.h"

namespace gh {
namespace {

namespace L = layout;
using enum FieldShape;

namespace needle {
namespace N = L::needle;
constexpr RecordField value_fields[] = {
    {"tip_point", N::tip_point, point},
    {"calibration_count", N::calibration_count, integer},
    {"calibration_table", N::calibration_table, calibration_table},
    {"max_degrees_per_tick", N::max_degrees_per_tick, integer}};
// The needle's value callback sits at the same offset in 610 and 800 records.
constexpr ElementAxis axes[] = {
    {"value", "source_var", N::source_var, N::value_callback, N::value_callback, value_fields}};
}  // namespace needle

namespace string_element {
namespace S = L::string_element;
// Three variable records lie back to back, each module_var::size apart, starting at source_vars.
// The string has no axes, so these reach the engine through other_variables.
constexpr uint32_t variables[] = {S::source_vars, S::source_vars + L::module_var::size,
                                  S::source_vars + 2 * L::module_var::size};
// Because source_vars has a count of three, inspect shows it as a list.
constexpr RecordField fields[] = {
    {"source_vars", S::source_vars, variable, std::size(variables)},
    {"text_callback", S::text_callback, hex},
    {"box_width", S::box_width, integer},
    {"box_height", S::box_height, integer},
    {"foreground_colour", S::foreground_colour, hex},
    {"background_colour", S::background_colour, hex},
    {"highlight_colour", S::highlight_colour, hex},
    {"font_face", S::font_face, font_face, S::font_face_size},
    {"font_weight", S::font_weight, integer},
    {"font_charset", S::font_charset, integer},
    {"text_format", S::text_format, hex},
    {"char_count", S::char_count, integer},
    {"highlight_list", S::highlight_list, highlight_list}};
}  // namespace string_element

namespace slider {
namespace S = L::slider;
constexpr RecordField x_fields[] = {{"x_scale", S::x_scale, real}};
constexpr RecordField y_fields[] = {{"y_scale", S::y_scale, real}};
// In 800 headers the slider's callbacks come from separate element-callback fields, not from
// x_callback and y_callback.
constexpr ElementAxis axes[] = {
    {"x", "x_var", S::x_var, S::x_callback, S::x_element_callback, x_fields},
    {"y", "y_var", S::y_var, S::y_callback, S::y_element_callback, y_fields}};
// The only_800 flag is set on both of these fields, so they exist only in version 800 records.
constexpr RecordField fields[] = {
    {"x_element_callback", S::x_element_callback, hex, 1, true},
    {"y_element_callback", S::y_element_callback, hex, 1, true}};
}  // namespace slider

namespace icon {
namespace I = L::icon;
constexpr RecordField value_fields[] = {{"picture_count", I::picture_count, integer}};
constexpr ElementAxis axes[] = {
    {"value", "source_var", I::source_var, I::value_callback, I::value_callback, value_fields}};
}  // namespace icon

namespace moving_image {
namespace M = L::moving_image;
constexpr RecordField x_fields[] = {{"x_min", M::x_min, real}, {"x_max", M::x_max, real}};
constexpr RecordField y_fields[] = {{"y_min", M::y_min, real}, {"y_max", M::y_max, real}};
// Each axis carries its own minimum and maximum as double fields listed after it.
constexpr ElementAxis axes[] = {
    {"x", "x_var", M::x_var, M::x_callback, M::x_callback, x_fields},
    {"y", "y_var", M::y_var, M::y_callback, M::y_callback, y_fields}};
}  // namespace moving_image

namespace sprite {
namespace S = L::sprite;
constexpr RecordField x_fields[] = {{"x_scale", S::x_scale, real}};
constexpr RecordField y_fields[] = {{"y_scale", S::y_scale, real}};
constexpr RecordField rotation_fields[] = {{"rotation_scale", S::rotation_scale, real}};
// The sprite's three axes fill all max_element_axes slots of the engine's fixed axes array.
constexpr ElementAxis axes[] = {
    {"x", "x_var", S::x_var, S::x_callback, S::x_callback, x_fields},
    {"y", "y_var", S::y_var, S::y_callback, S::y_callback, y_fields},
    {"rotation", "rotation_var", S::rotation_var, S::rotation_callback, S::rotation_callback,
     rotation_fields}};
constexpr RecordField fields[] = {
    {"texture_scale", S::texture_scale, real_pair},
    {"texture_centre", S::texture_centre, point}};
}  // namespace sprite

// Indexed by element_type. Columns: type, kind, name, record size in
// version 610 and 800 headers, axes, other variable records, second
// picture, the offset of the picture count it reads, other fields.
namespace E = L::element;
using enum SecondPicture;
// Only the static and slider rows take different record sizes in 610 and 800 headers. The icon
// loads its second picture by the count at layout::icon::picture_count, while the moving image and
// the sprite always load one.
constexpr ElementKindInfo kinds[] = {
    {E::type_static, ElementKind::static_image, "static", L::static_element::size_610,
     L::static_element::size_800, {}, {}, never, 0, {}},
    {E::type_needle, ElementKind::needle, "needle", L::needle::size, L::needle::size,
     needle::axes, {}, never, 0, {}},
    {E::type_string, ElementKind::string, "string", L::string_element::size,
     L::string_element::size, {}, string_element::variables, never, 0, string_element::fields},
    {E::type_slider, ElementKind::slider, "slider", L::slider::size_610, L::slider::size_800,
     slider::axes, {}, never, 0, slider::fields},
    {E::type_icon, ElementKind::icon, "icon", L::icon::size, L::icon::size, icon::axes, {},
     counted, L::icon::picture_count, {}},
    {E::type_moving_image, ElementKind::moving_image, "moving image", L::moving_image::size,
     L::moving_image::size, moving_image::axes, {}, always, 0, {}},
    {E::type_sprite, ElementKind::sprite, "sprite", L::sprite::size, L::sprite::size,
     sprite::axes, {}, always, 0, sprite::fields},
};

// Both the type field and the ElementKind enumerator must equal the row index. That lets
// find_element_kind index by type and element_kind index by casting the enum.
constexpr bool rows_in_type_order() {
  for (size_t i = 0; i < std::size(kinds); ++i)
    if (kinds[i].type != i || size_t(kinds[i].kind) != i) return false;
  return true;
}
static_assert(rows_in_type_order(), "row i is the kind of element_type i");

// ElementData stores axis values in a fixed array of max_element_axes doubles, so a longer axes
// row would overrun it.
constexpr bool axes_fit() {
  for (const ElementKindInfo& k : kinds)
    if (k.axes.size() > max_element_axes) return false;
  return true;
}
static_assert(axes_fit());

}  // namespace

const ElementKindInfo* find_element_kind(uint32_t type) {
  // Any type at or past the row count, such as 7 with seven rows, yields null rather than an
  // out-of-range read.
  return type < std::size(kinds) ? &kinds[type] : nullptr;
}

// This performs no bounds check. It relies on the static_assert tying each row to its kind's
// value.
const ElementKindInfo& element_kind(ElementKind kind) { return kinds[size_t(kind)]; }

const char* element_kind_name(ElementKind kind) {
  const ElementKindInfo* row = find_element_kind(uint32_t(kind));
  // Goes through find_element_kind, so a kind value with no row yields "unknown".
  return row != nullptr ? row->name : "unknown";
}

}  // namespace gh
