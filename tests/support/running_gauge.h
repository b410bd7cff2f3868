// One built module loaded into the substitute host, with the ways the tests
// drive it and read its records out of emulated memory. Including this
// header gives the other shared test helpers and the module names too.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/support/directions.h"
#include "tests/support/module_files.h"
#include "tests/support/module_catalogue.h"
#include "host/pe/pe_image.h"
#include "tests/support/plot_lookup.h"
#include "framework/record_layout.h"
#include "host/runtime/element_tree.h"
#include "host/runtime/gauge_instance.h"

namespace gauge_test {

// How far the constructor takes the module.
enum class Stage {
  loaded,       // mapped only: no gauge routine has run
  initialized,  // install and initialize have run
  running,      // and one frame, so that the elements of a plot are there
};

class RunningGauge {
 public:
  explicit RunningGauge(std::string_view file_name, Stage stage = Stage::running);
  // The gauge keeps a reference to env.
  RunningGauge(const RunningGauge&) = delete;
  RunningGauge& operator=(const RunningGauge&) = delete;

  gh::HostEnvironment env;
  const gh::PeImage pe;  // the module file itself
  std::unique_ptr<gh::GaugeInstance> gauge;

  void set(uint32_t var, double value) { env.set_var(var, value); }
  // Runs whole frames (update, generate, draw); a fault fails the test.
  void frames(int count = 1);
  // Sets one host variable and runs a frame; returns the plotted elements.
  const std::vector<gh::ElementState>& show(uint32_t var, double value);

  // The element of the last plot at `index` in drawing order.
  const gh::ElementState& plotted(size_t index) const;
  template <typename Detail>
  const Detail& detail(size_t index) const {
    return std::get<Detail>(plotted(index).detail);
  }
  double needle_angle(size_t index) const {
    return detail<gh::NeedleState>(index).angle_degrees;
  }
  bool hidden(size_t index) const { return plotted(index).hidden; }

  // Emulated memory of the module.
  gh::Machine& machine() const { return gauge->machine(); }
  uint32_t u32(uint32_t address) const;
  int32_t i32(uint32_t address) const;
  double f64(uint32_t address) const;
  void set_f64(uint32_t address, double value);
  // Every byte of the mapped module (its records included).
  std::vector<uint8_t> module_bytes() const;

  uint32_t header() const { return gauge->header_address(); }
  uint32_t export_address(std::string_view name) const;
  // The element records from the root in drawing order (the same order as
  // the plotted elements), walked as the host walks them.
  std::vector<uint32_t> chain() const;
  uint32_t element(size_t index) const { return chain().at(index); }

  // A needle's own variable record, a variable record's value field, and
  // what that field holds.
  static uint32_t needle_var(uint32_t needle) {
    return needle + layout::needle::source_var;
  }
  static uint32_t value_of(uint32_t var) { return var + layout::module_var::value; }
  double var_value(uint32_t var) const { return f64(value_of(var)); }

  // A needle's calibration table as the module holds it (the angles
  // filled in by the host at install).
  using TablePoint = gh::CalibrationPoint;
  std::vector<TablePoint> calibration_table(uint32_t needle) const;

  // What the text buffer of a string element holds now.
  std::string text(uint32_t string_element) const;

  // Slot numbers of the service calls made since the last clear.
  std::vector<uint32_t> slots_called() const;

  // Calls a value callback with a variable record of its own that holds
  // `value`.
  double call_value_callback(uint32_t callback, double value);
  // Calls the needle's value callback as the host does: with the needle's
  // own variable record, which then holds `raw`.
  double call_needle_callback(uint32_t needle, double raw);
  // Calls a string element's text callback with `argument` by value and
  // returns its result; the text is then in text().
  double call_text_callback(uint32_t string_element, double argument);

 private:
  double call_with_record(uint32_t callback, uint32_t record, double value,
                          const char* what);
};

// Bit-for-bit equality: a record left alone keeps even its NaN.
bool same_bits(double a, double b);

}  // namespace gauge_test
