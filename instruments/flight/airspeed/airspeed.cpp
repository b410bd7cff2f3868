// Airspeed indicator: main pointer, striped maximum-speed pointer and a
// speed bug over a 60-400 knot dial, with two Mach drums (tenths and
// hundredths). The bug is stepped 10 knots at a time by two click areas.
#include <climits>

#include "instruments/flight/airspeed/airspeed_geometry.h"
#include "framework/gauge_framework.h"

namespace geo = airspeed_geometry;

extern GaugeHeader airspeed_header;
extern MovingImageElement mach_tenths_drum, mach_hundredths_drum;
extern NeedleElement speed_bug_needle, limit_speed_needle, airspeed_needle;

// ---- variables outside the elements ----

constinit ModuleVar mach_var = {.var_id = 64};
constinit ModuleVar speed_bug_var = {.var_id = 116};

// The host sends Mach as 0..65535 for 0..3.2; the update routine rescales it
// in place before the drum callbacks read it.
constexpr double raw_mach_full_scale = 3.2;
constexpr double per_raw_mach_unit = 1.0 / 65535.0;

constexpr double top_of_scale_knots = 400.0;
constexpr double max_speed_raw_limit = 51200.0;  // 400 knots in 1/128 knot
constexpr double knots_per_max_speed_unit = 1.0 / 128.0;

constexpr uint32_t speed_bug_set_event = 66037;
constexpr int32_t speed_bug_step = 10;

// ---- callbacks ----

// The integer part of a double, computed without converting an out-of-range
// double to an integer: beyond 2^52 every double is already whole.
static double whole_part(double value) {
  constexpr double all_whole_beyond = 4503599627370496.0;  // 2^52
  if (!(value < all_whole_beyond && value > -all_whole_beyond)) return value;
  return static_cast<double>(static_cast<int64_t>(value));
}

// Mach in tenths, rounded to a double before its digits are taken (x87
// registers would otherwise carry extra bits: 0.7 must read 7, not 6.999...).
// A Mach value that is not a number shows as 0.
static double mach_tenths() {
  const double mach = mach_var.value;
  volatile double tenths = mach == mach ? mach * 10.0 : 0.0;
  return tenths;
}

// One whole digit: the tenths drum snaps from digit to digit.
double GAUGE_CALL mach_tenths_cb(ModuleVar*) {
  return whole_part(mach_tenths());
}

// The fraction of the tenths, in hundredths: this drum rolls continuously.
double GAUGE_CALL mach_hundredths_cb(ModuleVar*) {
  const double tenths = mach_tenths();
  return (tenths - whole_part(tenths)) * 10.0;
}

// Speeds above the top of the scale are held there; the record keeps the
// limited value.
static double limited_to_scale_top(ModuleVar* var) {
  if (var->value > top_of_scale_knots) var->value = top_of_scale_knots;
  return var->value;
}

double GAUGE_CALL airspeed_cb(ModuleVar* var) {
  return limited_to_scale_top(var);
}

double GAUGE_CALL speed_bug_cb(ModuleVar* var) {
  return limited_to_scale_top(var);
}

// The maximum speed arrives in 1/128 knot; the pointer reads knots.
double GAUGE_CALL limit_speed_cb(ModuleVar* var) {
  if (var->value > max_speed_raw_limit) var->value = max_speed_raw_limit;
  var->value = var->value * knots_per_max_speed_unit;
  return var->value;
}

// ---- mouse functions ----

// Sends the new bug setting, stepped from the current one cut to whole
// knots. The setting is a host double that may hold anything: NaN is not a
// setting that can be stepped, so nothing is sent; values beyond the 32-bit
// range saturate, so a huge setting still steps down from the top.
template <bool Raise>
static int32_t step_speed_bug() {
  services::lookup_var(&speed_bug_var);
  const double setting = speed_bug_var.value;
  if (!(setting == setting)) return 0;
  const int32_t knots = saturating_int(setting, INT32_MIN, INT32_MAX);
  if (Raise && knots < 391)
    services::trigger_key_event(speed_bug_set_event,
                                static_cast<uint32_t>(knots + speed_bug_step));
  if (!Raise && knots > 9)
    services::trigger_key_event(speed_bug_set_event,
                                static_cast<uint32_t>(knots - speed_bug_step));
  return 0;
}

int32_t GAUGE_CALL speed_bug_decrease(uint32_t, uint32_t) {
  return step_speed_bug<false>();
}

int32_t GAUGE_CALL speed_bug_increase(uint32_t, uint32_t) {
  return step_speed_bug<true>();
}

// ---- calibration ----

// The face pixel a needle tip aims at for each speed; the face's marks are
// drawn at these very points. All three needles share the table: they turn
// about the same pivot, so the degrees the host fills in are the same.
constinit auto airspeed_table = calibration_table(geo::speed_marks);

constexpr FailureRecord airspeed_failures[] = {
    {.failure_key = 6, .failure_action = layout::failure_action::flag, .zero = 0},
    {.failure_key = 3, .failure_action = layout::failure_action::freeze, .zero = 0},
    {.failure_key = 0, .failure_action = layout::failure_action::list_end, .zero = 0},
};

// ---- element chain, bottom first ----

ElementHeader* const airspeed_face_next[] = {&mach_tenths_drum.header, nullptr};
constinit StaticElement airspeed_face = {
    .header = {.element_type = layout::element::type_static,
               .resource_id = 0x1000,
               .position = {0, 0},
               .image_offset = {0, 0},
               .gauge_header = &airspeed_header,
               .next_list = airspeed_face_next,
               .failure_list = airspeed_failures,
               .draw_flags = layout::draw_flag::root_face},
};

// A Mach drum: its strip, seen through the drum's window, rolls with the
// Mach record through the digit callback.
constexpr MovingImageElement mach_drum(uint32_t strip, const geo::Drum& drum,
                                       ElementHeader* const* next, ValueCallback digit) {
  return {.header = {.element_type = layout::element::type_moving_image,
                     .resource_id = strip,
                     .position = {drum.x, drum.y},
                     .image_offset = {0, 0},
                     .gauge_header = &airspeed_header,
                     .next_list = next,
                     .failure_list = airspeed_failures,
                     .draw_flags = layout::draw_flag::indicator},
          .x_var = {.var_id = 0},
          .x_callback = nullptr,
          .x_min = 0,
          .x_max = 0,
          .y_var = {.var_id = 64},
          .y_callback = digit,
          .y_min = 0,
          .y_max = double(drum.max_value)};
}

ElementHeader* const mach_tenths_drum_next[] = {&mach_hundredths_drum.header,
                                                nullptr};
constinit MovingImageElement mach_tenths_drum =
    mach_drum(0x1020, geo::tenths_drum, mach_tenths_drum_next, mach_tenths_cb);

ElementHeader* const mach_hundredths_drum_next[] = {&speed_bug_needle.header,
                                                    nullptr};
constinit MovingImageElement mach_hundredths_drum =
    mach_drum(0x1030, geo::hundredths_drum, mach_hundredths_drum_next, mach_hundredths_cb);

ElementHeader* const speed_bug_needle_next[] = {&limit_speed_needle.header,
                                                nullptr};
constinit NeedleElement speed_bug_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x1012,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::bug_needle.hub_x, geo::bug_needle.hub_y},
               .gauge_header = &airspeed_header,
               .next_list = speed_bug_needle_next,
               .failure_list = airspeed_failures,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 116},
    .value_callback = speed_bug_cb,
    .tip_point = {17, 7},
    .calibration_table = airspeed_table.data(),
    .calibration_count = airspeed_table.size(),
    .max_degrees_per_tick = 10,
};

ElementHeader* const limit_speed_needle_next[] = {&airspeed_needle.header,
                                                  nullptr};
constinit NeedleElement limit_speed_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x1011,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::limit_needle.hub_x, geo::limit_needle.hub_y},
               .gauge_header = &airspeed_header,
               .next_list = limit_speed_needle_next,
               .failure_list = airspeed_failures,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 63},
    .value_callback = limit_speed_cb,
    .tip_point = {45, 4},
    .calibration_table = airspeed_table.data(),
    .calibration_count = airspeed_table.size(),
    .max_degrees_per_tick = 5,
};

constinit NeedleElement airspeed_needle = {
    .header = {.element_type = layout::element::type_needle,
               .resource_id = 0x1010,
               .position = {geo::pivot_x, geo::pivot_y},
               .image_offset = {geo::main_needle.hub_x, geo::main_needle.hub_y},
               .gauge_header = &airspeed_header,
               .next_list = nullptr,
               .failure_list = airspeed_failures,
               .draw_flags = layout::draw_flag::indicator},
    .source_var = {.var_id = 61},
    .value_callback = airspeed_cb,
    .tip_point = {152, 11},
    .calibration_table = airspeed_table.data(),
    .calibration_count = airspeed_table.size(),
    .max_degrees_per_tick = 10,
};

// ---- mouse areas: the lower right corner, lower half left, raise right ----

constinit MouseRect airspeed_mouse[] = {
    mouse::parent(0, 0, 0, 0),
      mouse::function_child(geo::knob_left, geo::knob_top,
                            geo::knob_seam - geo::knob_left, geo::knob_height, 2,
                            mouse::click_events_repeat, speed_bug_decrease),
      mouse::function_child(geo::knob_seam, geo::knob_top,
                            geo::knob_right - geo::knob_seam, geo::knob_height, 1,
                            mouse::click_events_repeat, speed_bug_increase),
    mouse::end_group(),
    mouse::list_end(),
};

// ---- gauge ----

constinit ElementHeader* airspeed_element_list = &airspeed_face.header;

constexpr GaugeParts airspeed_parts = {.header = &airspeed_header,
                                       .element_list = &airspeed_element_list,
                                       .mouse_list = airspeed_mouse};

struct AirspeedRoutines : StandardRoutines<airspeed_parts> {
  // The bug record is bound here rather than at install; the mouse
  // functions rely on it from then on.
  static void GAUGE_CALL initialize() {
    services::initialize_var(&speed_bug_var);
    services::element_list_initialize(root());
  }

  // Mach is rescaled in place, in two stored steps, before the drum
  // callbacks run inside element_list_update.
  static void GAUGE_CALL update() {
    services::lookup_var(&mach_var);
    volatile double& mach = mach_var.value;
    mach = mach * raw_mach_full_scale;
    mach = mach * per_raw_mach_unit;
    services::element_list_update(root());
  }

  // This gauge releases its elements before it withdraws its mouse areas.
  static void GAUGE_CALL kill() {
    services::element_list_kill(root());
    services::mouse_list_unregister(airspeed_mouse, &airspeed_header);
  }
};

constinit GaugeHeader airspeed_header = gauge_header<AirspeedRoutines>(
    "Orvane Airspeed Indicator", 57, &airspeed_element_list);

constinit ModuleLinkage Linkage = module_linkage(airspeed_header);
