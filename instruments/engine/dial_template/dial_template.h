// The round-dial template shared by the engine and fuel quantity dials.
//
// Every dial is a chain dial_base -> dial_face -> its indicator elements,
// with a one-area dial_mouse_list that only carries a help number. What is
// the same in every dial is built here; a member module writes only its own
// records (needles, readouts, tables, failure lists) and callbacks.
#pragma once
#include <array>
#include <cstddef>

#include "framework/gauge_framework.h"
#include "instruments/engine/dial_template/scale_point.h"

namespace dial {

inline constexpr uint32_t base_bitmap = 0x1000;
inline constexpr uint32_t face_bitmap = 0x2000;

// Every needle of a dial: drawn with its black surround transparent.
inline constexpr uint32_t needle_draw_flags = layout::draw_flag::indicator;

// dial_base: a full-size, all-black picture drawn with black transparent,
// so nothing of it shows; it gives the gauge its pixel size.
constexpr StaticElement base(GaugeHeader* header, ElementHeader* const* next) {
  return {.header = {.element_type = layout::element::type_static,
                     .resource_id = base_bitmap,
                     .position = {0, 0},
                     .image_offset = {0, 0},
                     .gauge_header = header,
                     .next_list = next,
                     .draw_flags = layout::draw_flag::black_transparent}};
}

// dial_face: the round face, black outside its bezel.
constexpr StaticElement face(GaugeHeader* header, ElementHeader* const* next) {
  return {.header = {.element_type = layout::element::type_static,
                     .resource_id = face_bitmap,
                     .position = {0, 0},
                     .image_offset = {0, 0},
                     .gauge_header = header,
                     .next_list = next,
                     .draw_flags = layout::draw_flag::face}};
}

// dial_mouse_list: the whole gauge as one area with the module's help id.
using MouseList = std::array<MouseRect, 3>;
constexpr MouseList mouse_list(uint32_t help_id) {
  return {mouse::parent(0, 0, 0, 0, help_id), mouse::end_group(),
          mouse::list_end()};
}

// A readout in the dial style: "ms serif" on black, centred on one line,
// five characters. The module gives its own header, variables, callback,
// box and text colour; the style fields are filled in here.
constexpr StringElement readout(StringElement own) {
  StringElement r = own;
  r.header.element_type = layout::element::type_string;
  r.header.resource_id = layout::element::no_resource;
  r.background_colour = 0x000000;
  r.highlight_colour = 0x5C5C5C;
  const char face_name[] = "ms serif";
  for (std::size_t i = 0; i < sizeof face_name; ++i) r.font_face[i] = face_name[i];
  r.font_weight = 400;
  r.font_charset = layout::text_format::default_charset;
  r.text_format = layout::text_format::centred_line;
  r.char_count = 5;
  r.highlight_list = nullptr;
  return r;
}

// The clamping rule of every dial needle: above the table's last value the
// needle rests on that value; below 0, or for a value that is not a number,
// it rests on 0.
template <std::size_t N>
inline double limit_to_table(double value,
                             const std::array<NonlinearityPoint, N>& table) {
  const double top = table[N - 1].value;
  if (value > top) return top;
  if (value < 0.0 || !(value == value)) return 0.0;
  return value;
}

// Host fuel quantities are in the host's volume unit; the readouts show
// pounds.
inline constexpr double pounds_per_volume_unit = 6.6015;

// The x87 unit works in 80 bits; the readouts are defined on the 64-bit
// product (2000 units give exactly 13203 pounds in double precision but a
// hair less in 80 bits), so a value is rounded to double before it is
// truncated.
inline double in_double_precision(double value) {
  volatile double stored = value;
  return stored;
}

inline double pounds(double volume) {
  return in_double_precision(volume * pounds_per_volume_unit);
}

}  // namespace dial
