// One airframe module loaded into the substitute host, with the readers the
// tests need to look at its records in emulated memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pe/pe_image.h"
#include "record_layout.h"
#include "runtime/gauge_instance.h"

namespace airframe_test {

// The built module of that file name (e.g. "orvane_flaps.gau").
std::string module_path(std::string_view file_name);

// A test-name-safe form of a module file name ("Orvane.Trim.gau" ->
// "Orvane_Trim").
std::string test_name(std::string_view file_name);

class LoadedGauge {
 public:
  explicit LoadedGauge(std::string_view file_name);
  LoadedGauge(const LoadedGauge&) = delete;
  LoadedGauge& operator=(const LoadedGauge&) = delete;

  gh::HostEnvironment env;
  const gh::PeImage pe;
  std::unique_ptr<gh::GaugeInstance> gauge;

  gh::Machine& machine() const { return gauge->machine(); }
  uint32_t u32(uint32_t address) const;
  int32_t i32(uint32_t address) const;
  double f64(uint32_t address) const;

  uint32_t export_address(std::string_view name) const;
  uint32_t header() const { return gauge->header_address(); }
  // The element chain from the root, following each element's only child.
  std::vector<uint32_t> chain() const;

  // Every byte of the mapped module (its records included).
  std::vector<uint8_t> module_bytes() const;

  // Slot numbers of the service calls made since the last clear.
  std::vector<uint32_t> slots_called() const;

  // Calls a version-610 value callback with a variable record of its own
  // that holds `value`.
  double call_value_callback(uint32_t callback, double value);

  // Sets one host variable and runs a frame; returns the plotted elements.
  const std::vector<gh::ElementState>& show(uint32_t var, double value);
};

}  // namespace airframe_test
