/*
 * Loads one built module in two forms: parsed as a PE image for its exports and image size, and
 * loaded as a running gauge whose emulated machine holds its mapped memory. Every reader goes
 * through that machine with absolute addresses, so an export's RVA is added to the module base
 * before use. Members initialise in declaration order, and env comes before gauge, so the gauge is
 * loaded against an environment that already exists. show ties the two together: it sets a host
 * variable in env, then runs one frame.
 */
#include "loaded_gauge.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

namespace airframe_test {

std::string module_path(std::string_view file_name) {
  return std::string(GAUGE_DIST_DIR) + "/" + std::string(file_name);
}

std::string test_name(std::string_view file_name) {
  // Drops the text from the last dot on; with no dot, rfind gives npos and the whole name stays.
  // "Orvane.Trim.gau" becomes "Orvane.Trim", then "Orvane_Trim".
  std::string name(file_name.substr(0, file_name.rfind('.')));
  // The cast keeps isalnum away from negative char values, which it does not accept.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

LoadedGauge::LoadedGauge(std::string_view file_name)
    : pe(gh::load_pe_file(module_path(file_name))),
      gauge(gh::GaugeInstance::load(module_path(file_name), env)) {}

uint32_t LoadedGauge::u32(uint32_t address) const {
  return machine().read_u32(address);
}
int32_t LoadedGauge::i32(uint32_t address) const {
  return machine().read_i32(address);
}
double LoadedGauge::f64(uint32_t address) const {
  return machine().read_f64(address);
}

uint32_t LoadedGauge::export_address(std::string_view name) const {
  const gh::PeExport* e = pe.find_export(name);
  if (e == nullptr) throw std::runtime_error("no export " + std::string(name));
  // Turns the export's RVA into an address in emulated memory.
  return gauge->module_base() + e->rva;
}

std::vector<uint32_t> LoadedGauge::chain() const {
  std::vector<uint32_t> elements;
  // Each element's next_list field points at a list whose first word is the next element. A zero
  // list pointer or a zero first word ends the chain.
  for (uint32_t e = gauge->root_element(); e != 0;) {
    elements.push_back(e);
    const uint32_t next_list = u32(e + layout::element::next_list);
    e = next_list == 0 ? 0 : u32(next_list);
  }
  return elements;
}

std::vector<uint8_t> LoadedGauge::module_bytes() const {
  // Sized from the PE header's image size and read from the module base, so the copy includes all
  // of the module's records.
  std::vector<uint8_t> bytes(pe.size_of_image);
  machine().read(gauge->module_base(), bytes.data(), bytes.size());
  return bytes;
}

std::vector<uint32_t> LoadedGauge::slots_called() const {
  std::vector<uint32_t> slots;
  for (const gh::ServiceCall& call : gauge->service_calls())
    slots.push_back(call.slot);
  return slots;
}

double LoadedGauge::call_value_callback(uint32_t callback, double value) {
  // Each call allocates a fresh variable record and writes the value into its value field. It
  // passes the record's address as the only argument and reads the result back as a double.
  const uint32_t record = machine().alloc(layout::module_var::size);
  machine().write_f64(record + layout::module_var::value, value);
  return machine().call_double(callback, {record}, "value callback");
}

const std::vector<gh::ElementState>& LoadedGauge::show(uint32_t var,
                                                       double value) {
  env.set_var(var, value);
  // Uses EXPECT rather than ASSERT, so a failed frame is reported with its fault message and the
  // element list is still returned.
  EXPECT_TRUE(gauge->frame()) << gauge->fault_message();
  return gauge->elements();
}

}  // namespace airframe_test
