// One round-dial module loaded from the build's module folder, installed,
// initialised and run for one frame in the substitute host, with the ways
// the tests drive it and read its records.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "record_layout.h"
#include "runtime/gauge_instance.h"

namespace engine_fuel_test {

inline constexpr std::string_view n1_file = "Orvane.N1Eng1.gau";
inline constexpr std::string_view n2_file = "Orvane.N2Eng2.gau";
inline constexpr std::string_view egt_file = "Orvane.EGT2.gau";
inline constexpr std::string_view pressure_ratio_file = "Orvane.PressRatio1.gau";
inline constexpr std::string_view fuel_flow_file = "Orvane.FuelFlow1.gau";
inline constexpr std::string_view left_tank_file = "Orvane.LeftTank.gau";
inline constexpr std::string_view total_fuel_file = "Orvane.TotalFuel.gau";

// "Orvane.N1Eng1.gau" -> "Orvane_N1Eng1", for parameterised test names.
std::string test_name(std::string_view file_name);

class RunningDial {
 public:
  explicit RunningDial(std::string_view file_name);

  gh::HostEnvironment env;
  std::unique_ptr<gh::GaugeInstance> gauge;

  void set(uint32_t var, double value) { env.set_var(var, value); }
  // Whole frames (update, generate, draw); a fault fails the test.
  void frames(int count = 1);

  // The element records from the root, each the only child of the one
  // before, in drawing order (the same order as the plotted elements).
  std::vector<uint32_t> chain() const;
  uint32_t element(size_t index) const { return chain().at(index); }
  const gh::ElementState& plotted(size_t index) const;
  double needle_angle(size_t index) const;

  uint32_t u32(uint32_t address) const;
  int32_t i32(uint32_t address) const;
  double f64(uint32_t address) const;
  void set_f64(uint32_t address, double value);

  // A needle's own variable record and its value field.
  static uint32_t needle_var(uint32_t needle) {
    return needle + layout::needle::source_var;
  }
  static uint32_t value_of(uint32_t var) {
    return var + layout::module_var::value;
  }

  // Calls the needle's value callback as the host does: with the needle's
  // own variable record, which holds `raw`.
  double call_needle_callback(uint32_t needle, double raw);
  // Calls a string element's text callback with `argument` by value and
  // returns its result; the text is then in text().
  double call_text_callback(uint32_t string_element, double argument);
  // What the text buffer of a string element holds now.
  std::string text(uint32_t string_element) const;

  struct TablePoint {
    int x, y;
    double value;
  };
  // A needle's calibration table as the module holds it.
  std::vector<TablePoint> calibration_table(uint32_t needle) const;
};

// Bit-for-bit equality: a record left alone keeps even its NaN.
bool same_bits(double a, double b);

// a - b brought into (-180, 180]: needle directions compared as directions.
double direction_difference(double a, double b);
// The angle a needle at `pivot` needs to point at a face pixel (clockwise,
// 0 = right).
double direction_to(gh::PointD pivot, int x, int y);

}  // namespace engine_fuel_test
