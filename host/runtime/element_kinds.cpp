#include "host/runtime/element_kinds.h"

#include "framework/record_layout.h"

namespace gh {
namespace {

namespace L = layout;
using enum FieldShape;

namespace needle {
namespace N = L::needle;
constexpr uint32_t variables[] = {N::source_var};
constexpr ElementAxis axes[] = {
    {"value callback", N::source_var, N::value_callback, N::value_callback}};
constexpr RecordField fields[] = {
    {"source_var", N::source_var, variable},
    {"value_callback", N::value_callback, hex},
    {"tip_point", N::tip_point, point},
    {"calibration_count", N::calibration_count, integer},
    {"calibration_table", N::calibration_table, calibration_table},
    {"max_degrees_per_tick", N::max_degrees_per_tick, integer}};
}  // namespace needle

namespace string_element {
namespace S = L::string_element;
constexpr uint32_t variables[] = {S::source_vars, S::source_vars + L::module_var::size,
                                  S::source_vars + 2 * L::module_var::size};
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
constexpr uint32_t variables[] = {S::x_var, S::y_var};
constexpr ElementAxis axes[] = {
    {"x callback", S::x_var, S::x_callback, S::x_element_callback},
    {"y callback", S::y_var, S::y_callback, S::y_element_callback}};
constexpr RecordField fields[] = {
    {"x_var", S::x_var, variable},
    {"x_callback", S::x_callback, hex},
    {"x_scale", S::x_scale, real},
    {"y_var", S::y_var, variable},
    {"y_callback", S::y_callback, hex},
    {"y_scale", S::y_scale, real},
    {"x_element_callback", S::x_element_callback, hex, 1, true},
    {"y_element_callback", S::y_element_callback, hex, 1, true}};
}  // namespace slider

namespace icon {
namespace I = L::icon;
constexpr uint32_t variables[] = {I::source_var};
constexpr ElementAxis axes[] = {
    {"value callback", I::source_var, I::value_callback, I::value_callback}};
constexpr RecordField fields[] = {
    {"source_var", I::source_var, variable},
    {"value_callback", I::value_callback, hex},
    {"picture_count", I::picture_count, integer}};
}  // namespace icon

namespace moving_image {
namespace M = L::moving_image;
constexpr uint32_t variables[] = {M::x_var, M::y_var};
constexpr ElementAxis axes[] = {
    {"x callback", M::x_var, M::x_callback, M::x_callback},
    {"y callback", M::y_var, M::y_callback, M::y_callback}};
constexpr RecordField fields[] = {
    {"x_var", M::x_var, variable},
    {"x_callback", M::x_callback, hex},
    {"x_min", M::x_min, real},
    {"x_max", M::x_max, real},
    {"y_var", M::y_var, variable},
    {"y_callback", M::y_callback, hex},
    {"y_min", M::y_min, real},
    {"y_max", M::y_max, real}};
}  // namespace moving_image

namespace sprite {
namespace S = L::sprite;
constexpr uint32_t variables[] = {S::x_var, S::y_var, S::rotation_var};
constexpr ElementAxis axes[] = {
    {"x callback", S::x_var, S::x_callback, S::x_callback},
    {"y callback", S::y_var, S::y_callback, S::y_callback},
    {"rotation callback", S::rotation_var, S::rotation_callback, S::rotation_callback}};
constexpr RecordField fields[] = {
    {"x_var", S::x_var, variable},
    {"x_callback", S::x_callback, hex},
    {"x_scale", S::x_scale, real},
    {"y_var", S::y_var, variable},
    {"y_callback", S::y_callback, hex},
    {"y_scale", S::y_scale, real},
    {"rotation_var", S::rotation_var, variable},
    {"rotation_callback", S::rotation_callback, hex},
    {"rotation_scale", S::rotation_scale, real},
    {"texture_scale", S::texture_scale, real_pair},
    {"texture_centre", S::texture_centre, point}};
}  // namespace sprite

// Indexed by element_type.
constexpr ElementKindInfo kinds[] = {
    {.type = L::element::type_static,
     .kind = ElementKind::static_image,
     .name = "static",
     .size_610 = L::static_element::size_610,
     .size_800 = L::static_element::size_800,
     .second_picture = SecondPicture::never},
    {.type = L::element::type_needle,
     .kind = ElementKind::needle,
     .name = "needle",
     .size_610 = L::needle::size,
     .size_800 = L::needle::size,
     .variables = needle::variables,
     .axes = needle::axes,
     .second_picture = SecondPicture::never,
     .fields = needle::fields},
    {.type = L::element::type_string,
     .kind = ElementKind::string,
     .name = "string",
     .size_610 = L::string_element::size,
     .size_800 = L::string_element::size,
     .variables = string_element::variables,
     .second_picture = SecondPicture::never,
     .fields = string_element::fields},
    {.type = L::element::type_slider,
     .kind = ElementKind::slider,
     .name = "slider",
     .size_610 = L::slider::size_610,
     .size_800 = L::slider::size_800,
     .variables = slider::variables,
     .axes = slider::axes,
     .second_picture = SecondPicture::never,
     .fields = slider::fields},
    {.type = L::element::type_icon,
     .kind = ElementKind::icon,
     .name = "icon",
     .size_610 = L::icon::size,
     .size_800 = L::icon::size,
     .variables = icon::variables,
     .axes = icon::axes,
     .second_picture = SecondPicture::counted,
     .picture_count = L::icon::picture_count,
     .fields = icon::fields},
    {.type = L::element::type_moving_image,
     .kind = ElementKind::moving_image,
     .name = "moving image",
     .size_610 = L::moving_image::size,
     .size_800 = L::moving_image::size,
     .variables = moving_image::variables,
     .axes = moving_image::axes,
     .second_picture = SecondPicture::always,
     .fields = moving_image::fields},
    {.type = L::element::type_sprite,
     .kind = ElementKind::sprite,
     .name = "sprite",
     .size_610 = L::sprite::size,
     .size_800 = L::sprite::size,
     .variables = sprite::variables,
     .axes = sprite::axes,
     .second_picture = SecondPicture::always,
     .fields = sprite::fields},
};

constexpr bool rows_in_type_order() {
  for (size_t i = 0; i < std::size(kinds); ++i)
    if (kinds[i].type != i || size_t(kinds[i].kind) != i) return false;
  return true;
}
static_assert(rows_in_type_order(), "row i is the kind of element_type i");

constexpr bool axes_fit() {
  for (const ElementKindInfo& k : kinds)
    if (k.axes.size() > max_element_axes) return false;
  return true;
}
static_assert(axes_fit());

}  // namespace

const ElementKindInfo* find_element_kind(uint32_t type) {
  return type < std::size(kinds) ? &kinds[type] : nullptr;
}

const ElementKindInfo& element_kind(ElementKind kind) { return kinds[size_t(kind)]; }

const char* element_kind_name(ElementKind kind) {
  const ElementKindInfo* row = find_element_kind(uint32_t(kind));
  return row != nullptr ? row->name : "unknown";
}

}  // namespace gh
