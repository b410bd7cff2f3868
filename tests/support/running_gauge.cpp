/*
 * Wraps one built module for tests. It parses the module's PE file and loads a GaugeInstance from
 * the same path, then optionally installs, initializes and runs one frame. Tests then drive
 * frames, read and write the emulated machine's memory, walk the element chain and call the
 * module's callbacks directly. show sets a variable and runs a frame, so what it returns reflects
 * the new value. Callbacks are called with a record whose value field holds the input.
 */
#include "tests/support/running_gauge.h"

#include <cstring>
#include <stdexcept>

namespace gauge_test {

RunningGauge::RunningGauge(std::string_view file_name, Stage stage)
    : pe(gh::load_pe_file(module_path(file_name))),
      gauge(gh::GaugeInstance::load(module_path(file_name), env)) {
  // Stage::loaded stops here. The other stages install and initialize, and Stage::running also
  // runs one frame.
  if (stage == Stage::loaded) return;
  // The && means initialize is not called when install fails. EXPECT lets construction finish even
  // after a failure.
  EXPECT_TRUE(gauge->install() && gauge->initialize()) << gauge->fault_message();
  if (stage == Stage::running) {
    EXPECT_TRUE(gauge->frame()) << gauge->fault_message();
  }
}

void RunningGauge::frames(int count) {
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(gauge->frame()) << gauge->fault_message();
}

const std::vector<gh::ElementState>& RunningGauge::show(uint32_t var, double value) {
  set(var, value);
  EXPECT_TRUE(gauge->frame()) << gauge->fault_message();
  // The reference is the gauge's own list, which the next frame replaces.
  return gauge->elements();
}

const gh::ElementState& RunningGauge::plotted(size_t index) const {
  // at() throws on an index past the plotted elements.
  return gauge->elements().at(index);
}

uint32_t RunningGauge::u32(uint32_t address) const {
  return machine().read_u32(address);
}
int32_t RunningGauge::i32(uint32_t address) const {
  return machine().read_i32(address);
}
double RunningGauge::f64(uint32_t address) const {
  return machine().read_f64(address);
}
void RunningGauge::set_f64(uint32_t address, double value) {
  machine().write_f64(address, value);
}

std::vector<uint8_t> RunningGauge::module_bytes() const {
  // Copies size_of_image bytes from the module base, so the bytes are the image as it sits in the
  // machine's memory.
  std::vector<uint8_t> bytes(pe.size_of_image);
  machine().read(gauge->module_base(), bytes.data(), bytes.size());
  return bytes;
}

uint32_t RunningGauge::export_address(std::string_view name) const {
  const gh::PeExport* e = pe.find_export(name);
  // The export's RVA plus the module base. An unknown name throws.
  if (e == nullptr) throw std::runtime_error("no export " + std::string(name));
  return gauge->module_base() + e->rva;
}

std::vector<uint32_t> RunningGauge::chain() const {
  std::vector<gh::TreeElement> tree;
  // Returns element addresses in walk order. The walk is given the gauge's header version.
  gh::walk_element_tree(machine(), gauge->root_element(), gauge->info().header_version, tree);
  std::vector<uint32_t> elements;
  for (const gh::TreeElement& t : tree) elements.push_back(t.address);
  return elements;
}

std::vector<RunningGauge::TablePoint> RunningGauge::calibration_table(
    uint32_t needle) const {
  return gh::read_calibration_table(machine(), needle);
}

std::string RunningGauge::text(uint32_t string_element) const {
  // Follows the element's text buffer pointer and reads a C string of at most 64 bytes.
  return machine().read_cstring(
      u32(string_element + layout::string_element::text_buffer), 64);
}

std::vector<uint32_t> RunningGauge::slots_called() const {
  return slots_of(gauge->service_calls());
}

double RunningGauge::call_with_record(uint32_t callback, uint32_t record,
                                      double value, const char* what) {
  // The input goes into the record's value field first. The record is then the callback's only
  // argument, and its double result is returned.
  set_f64(value_of(record), value);
  return machine().call_double(callback, {record}, what);
}

double RunningGauge::call_value_callback(uint32_t callback, double value) {
  // Each call allocates a fresh record of the module variable size.
  const uint32_t record = machine().alloc(layout::module_var::size);
  return call_with_record(callback, record, value, "value callback");
}

double RunningGauge::call_needle_callback(uint32_t needle, double raw) {
  // Uses the needle's own callback pointer and its variable record.
  const uint32_t callback = u32(needle + layout::needle::value_callback);
  return call_with_record(callback, needle_var(needle), raw, "needle callback");
}

double RunningGauge::call_text_callback(uint32_t string_element, double argument) {
  uint32_t words[2];
  // The double is split into two 32-bit words that are passed as two arguments.
  gh::push_double(argument, words);
  const uint32_t callback = u32(string_element + layout::string_element::text_callback);
  return machine().call_double(callback, {words[0], words[1]}, "text callback");
}

// Compares bits rather than values: 0.0 and -0.0 differ, and a NaN equals one with the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace gauge_test
