// A flight module loaded from the build's module folder, installed and
// initialised in the substitute host, with short ways to drive it and to
// read what it plotted.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "gauge_instance.h"
#include "record_layout.h"

namespace flight_test {

// The module files under test.
inline constexpr std::string_view airspeed_file = "orvane_airspeed.gau";
inline constexpr std::string_view hsi_file = "Orvane_hsi.gau";
inline constexpr std::string_view turn_coordinator_file = "Orvane.TurnCoord.gau";
inline constexpr std::string_view glideslope_file = "orvane_glideslope.gau";

class RunningGauge {
 public:
  // Loads the module and runs install, initialize and one frame.
  explicit RunningGauge(std::string_view file_name);

  gh::HostEnvironment env;
  std::unique_ptr<gh::GaugeInstance> gauge;

  void set(uint32_t var, double value) { env.set_var(var, value); }
  // Runs whole frames (update, generate, draw); fails the test on a fault.
  void frames(int count = 1);

  // The element of the last plot at `index` in drawing order.
  const gh::ElementState& element(size_t index) const;
  template <typename Detail>
  const Detail& detail(size_t index) const {
    return std::get<Detail>(element(index).detail);
  }
  double needle_angle(size_t index) const {
    return detail<gh::NeedleState>(index).angle_degrees;
  }
  bool hidden(size_t index) const { return element(index).hidden; }

  // Emulated memory of the module.
  double f64(uint32_t address) const;
  int32_t i32(uint32_t address) const;
  uint32_t u32(uint32_t address) const;

  // A needle's calibration table as its module holds it.
  struct TablePoint {
    int x, y;
    double value;
  };
  std::vector<TablePoint> calibration_table(size_t needle_index) const;

  // The value field of a variable record.
  double var_value(uint32_t record) const {
    return f64(record + layout::module_var::value);
  }
};

// A module file name as a test name: "Orvane.TurnCoord.gau" gives
// "Orvane_TurnCoord".
std::string test_name(std::string_view file_name);

// a - b brought into (-180, 180]: needle directions compared as directions.
double direction_difference(double a, double b);

// Direction from one background point to another, clockwise, 0 = right.
double direction_to(double from_x, double from_y, double to_x, double to_y);

}  // namespace flight_test
