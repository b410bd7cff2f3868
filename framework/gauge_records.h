// The records a gauge module hands to its host, as 32-bit C++ types.
//
// Every offset and size is checked against record_layout.h, the layout the
// host reads. The records are plain aggregates so that a gauge writes them
// with designated initializers, one record per element, and so that they are
// constant-initialised static data (a module has no start-up code).
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/record_layout.h"

// Every offset below assumes 4-byte pointers; a 64-bit build would move each field that follows a
// pointer, so compilation stops here.
static_assert(sizeof(void*) == 4, "gauge records are 32-bit module data");

// The host calls every callback and routine with stdcall, where the callee pops its arguments; a
// function pointer stored here with another convention would leave the stack unbalanced on return.
#define GAUGE_CALL __attribute__((stdcall))

#pragma pack(push, 4)

// Declared early because ElementHeader's union points at both header versions while each header
// points back at ElementHeader.
struct GaugeHeader;
struct GaugeHeader800;
struct ElementHeader;

// Two 32-bit integers, used for element positions, image offsets and needle tip points.
struct Point32 {
  int32_t x;
  int32_t y;
};

// Under pack(4) the double value sits at offset 12, right after var_id and the two host words,
// with no padding to 8; the layout checks below pin that offset and the 28-byte size.
struct ModuleVar {
  uint32_t var_id;
  uint32_t host_fields[2];
  double value;  // one gauge reads its variable as an integer in the low word
  uint32_t host_field_20[2];
};

// x and y are a face pixel, and value is the callback result at which the needle aims there.
struct NonlinearityPoint {
  int32_t x;
  int32_t y;
  double value;
  double degrees;  // host field
};

struct FailureRecord {
  uint32_t failure_key;
  uint32_t failure_action;
  uint32_t zero;
};

// Rows of the list a StringElement reaches through highlight_list.
struct HighlightRecord {
  int32_t id;
  int32_t start;
  int32_t end;
};

using ValueCallback = double(GAUGE_CALL*)(ModuleVar*);
using TextCallback = double(GAUGE_CALL*)(double);
using MouseFunction = int32_t(GAUGE_CALL*)(uint32_t, uint32_t);
using ElementCallback = double(GAUGE_CALL*)(ElementHeader*);
using GaugeCallback = void(GAUGE_CALL*)(uint32_t, uint32_t, uint32_t);

// The head of every element record. The host walks elements through next_list, a null-terminated
// array of pointers, and reads element_type to know which larger record follows. Fields named
// host_ or zero_ carry their byte offset in the name and are left zero by designated initialisers.
struct ElementHeader {
  uint32_t element_type;
  uint32_t resource_id;
  Point32 position;
  uint32_t host_fields_16[2];
  Point32 image_offset;
  // Both members share offset 32; a module fills the one matching the header version it exports.
  union {  // the module's one header, in either version
    GaugeHeader* gauge_header;
    GaugeHeader800* gauge_header_800;
  };
  uint32_t host_field_36;
  ElementHeader* const* next_list;
  const FailureRecord* failure_list;
  // The hidden bit here is what show_element and hide_element toggle; the host reads it when it
  // plots.
  uint32_t draw_flags;
  uint32_t special_flags;
  uint32_t reserved;
};

// The 610 and 800 static records share the header and differ only in how many host words follow;
// host_fields begins at the offset the layout calls installed_image.
struct StaticElement {
  ElementHeader header;
  uint32_t host_fields[5];
};

struct StaticElement800 {
  ElementHeader header;
  uint32_t host_fields[9];
};

// Written by the host at install; a module only reads it.
struct ImageRecord {
  uint32_t resource_id;
  int32_t width;
  int32_t height;
  uint32_t bits_per_pixel;
};

// The host passes source_var to value_callback and looks the returned value up in the
// calibration_count entries of calibration_table. tip_point is a pixel in the needle's own bitmap;
// max_degrees_per_tick is a whole number of degrees.
struct NeedleElement {
  ElementHeader header;
  ModuleVar source_var;
  ValueCallback value_callback;
  uint32_t zero_92[3];
  Point32 tip_point;
  NonlinearityPoint* calibration_table;
  int32_t calibration_count;
  int32_t max_degrees_per_tick;
  uint32_t host_fields[25];
};

// text_callback takes and returns a double. font_face is a fixed 32-byte character array inside
// the record, not a pointer.
struct StringElement {
  ElementHeader header;
  ModuleVar source_vars[3];
  uint32_t zero_144[9];
  TextCallback text_callback;
  char* text_buffer;  // host field
  uint32_t zero_188;
  int32_t box_width;
  int32_t box_height;
  uint32_t zero_200[2];
  uint32_t foreground_colour;
  uint32_t background_colour;
  uint32_t highlight_colour;
  uint32_t zero_220[7];
  char font_face[32];
  int32_t font_weight;
  int32_t font_charset;
  uint32_t text_format;
  int32_t char_count;
  uint32_t zero_296;
  const HighlightRecord* highlight_list;
  uint32_t zero_304[2];
};

// x_callback and y_callback each take the ModuleVar that precedes them in the record.
struct SliderElement {
  ElementHeader header;
  ModuleVar x_var;
  ValueCallback x_callback;
  double x_scale;
  uint32_t zero_100;
  ModuleVar y_var;
  ValueCallback y_callback;
  double y_scale;
  uint32_t host_fields[6];
};

// The same prefix as SliderElement up to host_fields, followed by two callbacks that take the
// element header and 16 zero bytes; the checks use the same layout::slider offsets for both.
struct SliderElement800 {
  ElementHeader header;
  ModuleVar x_var;
  ValueCallback x_callback;  // null in version 800
  double x_scale;
  uint32_t zero_100;
  ModuleVar y_var;
  ValueCallback y_callback;  // null in version 800
  double y_scale;
  uint32_t host_fields[6];
  ElementCallback x_element_callback;
  ElementCallback y_element_callback;
  uint32_t zero_176[4];
};

// picture_count is a signed 32-bit count.
struct IconElement {
  ElementHeader header;
  ModuleVar source_var;
  ValueCallback value_callback;
  uint32_t zero_92[5];
  int32_t picture_count;
  uint32_t host_fields[5];
};

// Each axis has a range, an x_min and x_max pair and a y_min and y_max pair, in place of the
// slider's single scale.
struct MovingImageElement {
  ElementHeader header;
  ModuleVar x_var;
  ValueCallback x_callback;
  double x_min;
  double x_max;
  uint32_t zero_108;
  ModuleVar y_var;
  ValueCallback y_callback;
  double y_min;
  double y_max;
  uint32_t host_fields[21];
};

// Three var, callback and scale triples for x, y and rotation, packed with no zero word between
// them, then the texture scale and centre.
struct SpriteElement {
  ElementHeader header;
  ModuleVar x_var;
  ValueCallback x_callback;
  double x_scale;
  ModuleVar y_var;
  ValueCallback y_callback;
  double y_scale;
  ModuleVar rotation_var;
  ValueCallback rotation_callback;
  double rotation_scale;
  float texture_scale[2];
  Point32 texture_centre;
  uint32_t host_fields[31];
};

// One row of a mouse list as built by mouse::row: rect_type selects parent, child, end of group or
// end of list, and a child either sends event_id or calls mouse_function.
struct MouseRect {
  uint32_t rect_type;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t cursor;
  uint32_t help_id;
  uint32_t mouse_flags;
  uint32_t event_id;
  MouseFunction mouse_function;
  uint32_t zero;
};

using Routine = void(GAUGE_CALL*)();
using ArgRoutine = void(GAUGE_CALL*)(uint32_t);

// element_list points at a pointer to the first element, so the head of the chain is a separate
// variable that the header refers to.
struct GaugeHeader {
  uint32_t header_version;
  const char* gauge_name;
  ElementHeader** element_list;
  Routine query_routine;
  ArgRoutine install_routine;
  Routine initialize_routine;
  Routine update_routine;
  ArgRoutine generate_routine;
  Routine draw_routine;
  Routine kill_routine;
  uint32_t zero_40;
  uint32_t size_x_mm;
  uint32_t host_fields[10];
};

// Shares the first 48 bytes with GaugeHeader, then carries the mouse list and gauge callback at
// offsets 80 and 84.
struct GaugeHeader800 {
  uint32_t header_version;
  const char* gauge_name;
  ElementHeader** element_list;
  Routine query_routine;
  ArgRoutine install_routine;
  Routine initialize_routine;
  Routine update_routine;
  ArgRoutine generate_routine;
  Routine draw_routine;
  Routine kill_routine;
  uint32_t zero_40;
  uint32_t size_x_mm;
  uint32_t host_fields[8];
  MouseRect* mouse_rects;
  GaugeCallback gauge_callback;
  uint32_t host_fields_88[27];
};

// gauges holds two entries; module_linkage fills the first with the one header and leaves the
// second null.
struct ModuleLinkage {
  uint32_t module_id;
  Routine module_init;
  Routine module_deinit;
  uint32_t zero_12[2];
  uint32_t module_version;
  const void* gauges[2];
};

// import_table is volatile so every read fetches the pointer the host writes into the loaded
// module instead of the nullptr the module was initialised with.
struct ImportEntry {
  uint32_t import_id;
  void* volatile import_table;
};

#pragma pack(pop)

// ---- layout checks: every field against the host's offsets ----
#define GAUGE_CHECK(type, field, ns) \
  static_assert(offsetof(type, field) == layout::ns::field, #type "." #field)

// Each assertion's message is the quoted "Type.field", so a failing build names the field whose
// offset differs from layout.
GAUGE_CHECK(ModuleLinkage, module_id, linkage);
GAUGE_CHECK(ModuleLinkage, module_init, linkage);
GAUGE_CHECK(ModuleLinkage, module_deinit, linkage);
GAUGE_CHECK(ModuleLinkage, module_version, linkage);
GAUGE_CHECK(ModuleLinkage, gauges, linkage);
static_assert(sizeof(ModuleLinkage) == layout::linkage::size);

GAUGE_CHECK(ImportEntry, import_id, import_entry);
GAUGE_CHECK(ImportEntry, import_table, import_entry);
static_assert(sizeof(ImportEntry) == layout::import_entry::size);

GAUGE_CHECK(GaugeHeader, header_version, gauge_header);
GAUGE_CHECK(GaugeHeader, gauge_name, gauge_header);
GAUGE_CHECK(GaugeHeader, element_list, gauge_header);
GAUGE_CHECK(GaugeHeader, query_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, install_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, initialize_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, update_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, generate_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, draw_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, kill_routine, gauge_header);
GAUGE_CHECK(GaugeHeader, zero_40, gauge_header);
GAUGE_CHECK(GaugeHeader, size_x_mm, gauge_header);
GAUGE_CHECK(GaugeHeader, host_fields, gauge_header);
static_assert(sizeof(GaugeHeader) == layout::gauge_header::size_610);
GAUGE_CHECK(GaugeHeader800, size_x_mm, gauge_header);
GAUGE_CHECK(GaugeHeader800, kill_routine, gauge_header);
GAUGE_CHECK(GaugeHeader800, mouse_rects, gauge_header);
GAUGE_CHECK(GaugeHeader800, gauge_callback, gauge_header);
// Written out because the layout constant's name, host_fields_800, differs from the field's, and
// GAUGE_CHECK uses the field name as the constant name.
static_assert(offsetof(GaugeHeader800, host_fields_88) ==
              layout::gauge_header::host_fields_800);
static_assert(sizeof(GaugeHeader800) == layout::gauge_header::size_800);

GAUGE_CHECK(ElementHeader, element_type, element);
GAUGE_CHECK(ElementHeader, resource_id, element);
GAUGE_CHECK(ElementHeader, position, element);
GAUGE_CHECK(ElementHeader, image_offset, element);
GAUGE_CHECK(ElementHeader, gauge_header, element);
GAUGE_CHECK(ElementHeader, next_list, element);
GAUGE_CHECK(ElementHeader, failure_list, element);
GAUGE_CHECK(ElementHeader, draw_flags, element);
GAUGE_CHECK(ElementHeader, special_flags, element);
GAUGE_CHECK(ElementHeader, reserved, element);
static_assert(sizeof(ElementHeader) == layout::element::size);
// Spelled out for the same reason: the offset of host_fields is the layout's installed_image.
static_assert(offsetof(StaticElement, host_fields) ==
              layout::element::installed_image);
static_assert(sizeof(StaticElement) == layout::static_element::size_610);
static_assert(sizeof(StaticElement800) == layout::static_element::size_800);
GAUGE_CHECK(ImageRecord, resource_id, image_record);
GAUGE_CHECK(ImageRecord, width, image_record);
GAUGE_CHECK(ImageRecord, height, image_record);
GAUGE_CHECK(ImageRecord, bits_per_pixel, image_record);
static_assert(sizeof(ImageRecord) == layout::image_record::size);

// host_fields and host_field_20 are not checked one by one; the size check below covers them.
GAUGE_CHECK(ModuleVar, var_id, module_var);
GAUGE_CHECK(ModuleVar, value, module_var);
static_assert(sizeof(ModuleVar) == layout::module_var::size);

GAUGE_CHECK(NonlinearityPoint, x, nonlinearity_point);
GAUGE_CHECK(NonlinearityPoint, y, nonlinearity_point);
GAUGE_CHECK(NonlinearityPoint, value, nonlinearity_point);
GAUGE_CHECK(NonlinearityPoint, degrees, nonlinearity_point);
static_assert(sizeof(NonlinearityPoint) == layout::nonlinearity_point::size);

GAUGE_CHECK(FailureRecord, failure_key, failure_record);
GAUGE_CHECK(FailureRecord, failure_action, failure_record);
static_assert(sizeof(FailureRecord) == layout::failure_record::size);
GAUGE_CHECK(HighlightRecord, id, highlight_record);
GAUGE_CHECK(HighlightRecord, start, highlight_record);
GAUGE_CHECK(HighlightRecord, end, highlight_record);
static_assert(sizeof(HighlightRecord) == layout::highlight_record::size);

GAUGE_CHECK(NeedleElement, source_var, needle);
GAUGE_CHECK(NeedleElement, value_callback, needle);
GAUGE_CHECK(NeedleElement, tip_point, needle);
GAUGE_CHECK(NeedleElement, calibration_table, needle);
GAUGE_CHECK(NeedleElement, calibration_count, needle);
GAUGE_CHECK(NeedleElement, max_degrees_per_tick, needle);
GAUGE_CHECK(NeedleElement, host_fields, needle);
static_assert(sizeof(NeedleElement) == layout::needle::size);

GAUGE_CHECK(StringElement, source_vars, string_element);
GAUGE_CHECK(StringElement, text_callback, string_element);
GAUGE_CHECK(StringElement, text_buffer, string_element);
GAUGE_CHECK(StringElement, box_width, string_element);
GAUGE_CHECK(StringElement, box_height, string_element);
GAUGE_CHECK(StringElement, foreground_colour, string_element);
GAUGE_CHECK(StringElement, background_colour, string_element);
GAUGE_CHECK(StringElement, highlight_colour, string_element);
GAUGE_CHECK(StringElement, font_face, string_element);
GAUGE_CHECK(StringElement, font_weight, string_element);
GAUGE_CHECK(StringElement, font_charset, string_element);
GAUGE_CHECK(StringElement, text_format, string_element);
GAUGE_CHECK(StringElement, char_count, string_element);
GAUGE_CHECK(StringElement, highlight_list, string_element);
static_assert(sizeof(StringElement) == layout::string_element::size);

GAUGE_CHECK(MouseRect, rect_type, mouse_rect);
GAUGE_CHECK(MouseRect, x, mouse_rect);
GAUGE_CHECK(MouseRect, y, mouse_rect);
GAUGE_CHECK(MouseRect, width, mouse_rect);
GAUGE_CHECK(MouseRect, height, mouse_rect);
GAUGE_CHECK(MouseRect, cursor, mouse_rect);
GAUGE_CHECK(MouseRect, help_id, mouse_rect);
GAUGE_CHECK(MouseRect, mouse_flags, mouse_rect);
GAUGE_CHECK(MouseRect, event_id, mouse_rect);
GAUGE_CHECK(MouseRect, mouse_function, mouse_rect);
static_assert(sizeof(MouseRect) == layout::mouse_rect::size);

GAUGE_CHECK(SliderElement, x_var, slider);
GAUGE_CHECK(SliderElement, x_callback, slider);
GAUGE_CHECK(SliderElement, x_scale, slider);
GAUGE_CHECK(SliderElement, y_var, slider);
GAUGE_CHECK(SliderElement, y_callback, slider);
GAUGE_CHECK(SliderElement, y_scale, slider);
GAUGE_CHECK(SliderElement, host_fields, slider);
static_assert(sizeof(SliderElement) == layout::slider::size_610);
GAUGE_CHECK(SliderElement800, y_scale, slider);
GAUGE_CHECK(SliderElement800, x_element_callback, slider);
GAUGE_CHECK(SliderElement800, y_element_callback, slider);
static_assert(sizeof(SliderElement800) == layout::slider::size_800);

GAUGE_CHECK(IconElement, source_var, icon);
GAUGE_CHECK(IconElement, value_callback, icon);
GAUGE_CHECK(IconElement, picture_count, icon);
static_assert(sizeof(IconElement) == layout::icon::size);

GAUGE_CHECK(MovingImageElement, x_var, moving_image);
GAUGE_CHECK(MovingImageElement, x_callback, moving_image);
GAUGE_CHECK(MovingImageElement, x_min, moving_image);
GAUGE_CHECK(MovingImageElement, x_max, moving_image);
GAUGE_CHECK(MovingImageElement, y_var, moving_image);
GAUGE_CHECK(MovingImageElement, y_callback, moving_image);
GAUGE_CHECK(MovingImageElement, y_min, moving_image);
GAUGE_CHECK(MovingImageElement, y_max, moving_image);
static_assert(sizeof(MovingImageElement) == layout::moving_image::size);

GAUGE_CHECK(SpriteElement, x_var, sprite);
GAUGE_CHECK(SpriteElement, x_callback, sprite);
GAUGE_CHECK(SpriteElement, x_scale, sprite);
GAUGE_CHECK(SpriteElement, y_var, sprite);
GAUGE_CHECK(SpriteElement, y_callback, sprite);
GAUGE_CHECK(SpriteElement, y_scale, sprite);
GAUGE_CHECK(SpriteElement, rotation_var, sprite);
GAUGE_CHECK(SpriteElement, rotation_callback, sprite);
GAUGE_CHECK(SpriteElement, rotation_scale, sprite);
GAUGE_CHECK(SpriteElement, texture_scale, sprite);
GAUGE_CHECK(SpriteElement, texture_centre, sprite);
static_assert(sizeof(SpriteElement) == layout::sprite::size);

#undef GAUGE_CHECK
