// Byte offsets and sizes of every record a gauge module shares with its host.
//
// This header is the single source of the binary layout. The 32-bit module
// side static_asserts its C++ records against these numbers
// (gauge_records.h); the 64-bit substitute host reads the records out of
// emulated memory at these offsets, because its own pointers are 8 bytes
// wide and it can never overlay the module's structs directly.
#pragma once
#include <cstdint>

namespace layout {

// Exported `Linkage`: 32 bytes.
namespace linkage {
inline constexpr uint32_t module_id = 0, module_init = 4, module_deinit = 8,
                          module_version = 20, gauges = 24, size = 32;
inline constexpr uint32_t expected_module_id = 0x13;
inline constexpr uint32_t version_800 = 0x800;
}  // namespace linkage

// Exported `ImportTable`: entries of {import_id, import_table}.
namespace import_entry {
inline constexpr uint32_t import_id = 0, import_table = 4, size = 8;
inline constexpr uint32_t services_id = 0x0F;
}  // namespace import_entry

// Slots of the host's panel services table (byte offset = 4 * slot).
namespace slot {
inline constexpr uint32_t element_list_query = 24, element_list_install = 25,
                          element_list_initialize = 26,
                          element_list_update = 27,
                          element_list_generate = 28, element_list_plot = 29,
                          element_list_kill = 31, mouse_list_install = 32,
                          mouse_list_register = 33,
                          mouse_list_unregister = 34, trigger_key_event = 36,
                          initialize_var = 38, lookup_var = 40;
inline constexpr uint32_t table_size = 41;  // slots 0..40
}  // namespace slot

namespace gauge_header {
inline constexpr uint32_t header_version = 0, gauge_name = 4,
                          element_list = 8, query_routine = 12,
                          install_routine = 16, initialize_routine = 20,
                          update_routine = 24, generate_routine = 28,
                          draw_routine = 32, kill_routine = 36, zero_40 = 40,
                          size_x_mm = 44, host_fields = 48;
inline constexpr uint32_t size_610 = 88;
// Version 800 only.
inline constexpr uint32_t mouse_rects = 80, gauge_callback = 84,
                          host_fields_800 = 88, size_800 = 196;
}  // namespace gauge_header

namespace element {
inline constexpr uint32_t element_type = 0, resource_id = 4, position = 8,
                          host_16 = 16, image_offset = 24, gauge_header = 32,
                          host_36 = 36, next_list = 40, failure_list = 44,
                          draw_flags = 48, special_flags = 52, reserved = 56,
                          size = 60;
// The first host word after the header: the installed image record.
inline constexpr uint32_t installed_image = 60;
inline constexpr uint32_t type_static = 0, type_needle = 1, type_string = 2,
                          type_slider = 3, type_icon = 4,
                          type_moving_image = 5, type_sprite = 6;
inline constexpr uint32_t no_resource = 0xFFFFFFFFu;
}  // namespace element

namespace draw_flag {
// The two bits the host gives a meaning: pure black (0, 0, 0) not drawn, and
// the element not drawn at all (set and cleared by gauge code at run time).
inline constexpr uint32_t black_transparent = 0x1;
inline constexpr uint32_t hidden = 0x40000000;
// Bits the records carry and the host receives unchanged.
inline constexpr uint32_t pass_2 = 0x2, pass_4 = 0x4, pass_10 = 0x10,
                          pass_80 = 0x80, pass_4000 = 0x4000;
// The combinations the modules use, by the kind of element that carries them.
inline constexpr uint32_t root_face = black_transparent | pass_4;              // 0x5
inline constexpr uint32_t face = black_transparent | pass_4 | pass_10;         // 0x15
inline constexpr uint32_t indicator = black_transparent | pass_2 | pass_4;     // 0x7
inline constexpr uint32_t plain_indicator = black_transparent | pass_2;        // 0x3
inline constexpr uint32_t icon = pass_2;                                       // 0x2
inline constexpr uint32_t readout = pass_2 | pass_4;                           // 0x6
inline constexpr uint32_t version_800 =
    black_transparent | pass_2 | pass_80 | pass_4000;                          // 0x4083
}  // namespace draw_flag

// What the host does to an element while a failure of its list is active:
// freeze keeps its last state (no updates), hide stops drawing it, flag
// draws it marked as failed. The action of a list's end record is 0.
namespace failure_action {
inline constexpr uint32_t list_end = 0, freeze = 1, hide = 2, flag = 3;
}

// Windows DrawText format bits and character set of string records.
namespace text_format {
inline constexpr uint32_t centre = 0x1, right = 0x2, vcentre = 0x4,
                          bottom = 0x8, single_line = 0x20;
// Every readout: one line centred in its box.
inline constexpr uint32_t centred_line = centre | vcentre | single_line;  // 0x25
inline constexpr int32_t default_charset = 1;
}  // namespace text_format

namespace module_var {
inline constexpr uint32_t var_id = 0, value = 12, size = 28;
}

namespace static_element {
inline constexpr uint32_t size_610 = 80, size_800 = 96;
}

// The record install makes for each picture and stores, for a static element,
// in its first host word (element::installed_image): the picture's pixel size
// begins 4 bytes in.
namespace image_record {
inline constexpr uint32_t resource_id = 0, width = 4, height = 8,
                          bits_per_pixel = 12, size = 16;
}

namespace needle {
inline constexpr uint32_t source_var = 60, value_callback = 88,
                          tip_point = 104, calibration_table = 112,
                          calibration_count = 116, max_degrees_per_tick = 120,
                          host_fields = 124, size = 224;
}

namespace nonlinearity_point {
inline constexpr uint32_t x = 0, y = 4, value = 8, degrees = 16, size = 24;
}

namespace string_element {
inline constexpr uint32_t source_vars = 60, text_callback = 180,
                          text_buffer = 184, box_width = 192,
                          box_height = 196, foreground_colour = 208,
                          background_colour = 212, highlight_colour = 216,
                          font_face = 248, font_face_size = 32,
                          font_weight = 280, font_charset = 284,
                          text_format = 288, char_count = 292,
                          highlight_list = 300, size = 312;
}

namespace highlight_record {
inline constexpr uint32_t id = 0, start = 4, end = 8, size = 12;
}

namespace failure_record {
inline constexpr uint32_t failure_key = 0, failure_action = 4, size = 12;
}

namespace mouse_rect {
inline constexpr uint32_t rect_type = 0, x = 4, y = 8, width = 12,
                          height = 16, cursor = 20, help_id = 24,
                          mouse_flags = 28, event_id = 32,
                          mouse_function = 36, size = 44;
inline constexpr uint32_t type_end = 0, type_parent = 1, type_child = 2,
                          type_end_group = 3;
}  // namespace mouse_rect

namespace slider {
inline constexpr uint32_t x_var = 60, x_callback = 88, x_scale = 92,
                          y_var = 104, y_callback = 132, y_scale = 136,
                          host_fields = 144, size_610 = 168;
inline constexpr uint32_t x_element_callback = 168, y_element_callback = 172,
                          size_800 = 192;
}  // namespace slider

namespace icon {
inline constexpr uint32_t source_var = 60, value_callback = 88,
                          picture_count = 112, size = 136;
}

namespace moving_image {
inline constexpr uint32_t x_var = 60, x_callback = 88, x_min = 92, x_max = 100,
                          y_var = 112, y_callback = 140, y_min = 144,
                          y_max = 152, size = 244;
}

namespace sprite {
inline constexpr uint32_t x_var = 60, x_callback = 88, x_scale = 92,
                          y_var = 100, y_callback = 128, y_scale = 132,
                          rotation_var = 140, rotation_callback = 168,
                          rotation_scale = 172, texture_scale = 180,
                          texture_centre = 188, size = 320;
}

// A second picture of an element has the id of its first plus this.
inline constexpr uint32_t second_picture_offset = 3;

}  // namespace layout
