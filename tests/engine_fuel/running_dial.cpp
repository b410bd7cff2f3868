/*
 * Loads a dial module from the build's module folder and runs its install, initialise and first
 * frame. It then lets tests read and write words in the module's memory, call its needle and text
 * callbacks directly, and walk its element chain and calibration tables. `env` is declared before
 * `gauge` in the class, so it already exists when `load` receives it. Free helpers name
 * parameterised tests and compare needle directions.
 */
#include "running_dial.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <variant>

namespace engine_fuel_test {

std::string test_name(std::string_view file_name) {
  // With no dot, rfind gives npos and substr keeps the whole name.
  std::string name(file_name.substr(0, file_name.rfind('.')));
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

RunningDial::RunningDial(std::string_view file_name)
    : gauge(gh::GaugeInstance::load(
          std::string(GAUGE_DIST_DIR) + "/" + std::string(file_name), env)) {
  EXPECT_TRUE(gauge->install()) << gauge->fault_message();
  EXPECT_TRUE(gauge->initialize()) << gauge->fault_message();
  EXPECT_TRUE(gauge->frame()) << gauge->fault_message();
}

void RunningDial::frames(int count) {
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(gauge->frame()) << gauge->fault_message();
}

std::vector<uint32_t> RunningDial::chain() const {
  std::vector<uint32_t> elements;
  // Each element's next_list word points at a list whose first word is the child; a zero list word
  // ends the chain.
  for (uint32_t e = gauge->root_element(); e != 0;) {
    elements.push_back(e);
    const uint32_t next_list = u32(e + layout::element::next_list);
    e = next_list == 0 ? 0 : u32(next_list);
  }
  return elements;
}

const gh::ElementState& RunningDial::plotted(size_t index) const {
  return gauge->elements().at(index);
}

double RunningDial::needle_angle(size_t index) const {
  // std::get throws if the element at `index` is not a needle.
  return std::get<gh::NeedleState>(plotted(index).detail).angle_degrees;
}

uint32_t RunningDial::u32(uint32_t address) const {
  return gauge->machine().read_u32(address);
}
int32_t RunningDial::i32(uint32_t address) const {
  return gauge->machine().read_i32(address);
}
double RunningDial::f64(uint32_t address) const {
  return gauge->machine().read_f64(address);
}
void RunningDial::set_f64(uint32_t address, double value) {
  gauge->machine().write_f64(address, value);
}

double RunningDial::call_needle_callback(uint32_t needle, double raw) {
  const uint32_t var = needle_var(needle);
  // The raw value goes into the needle's own record before the call, because the callback receives
  // that record's address.
  set_f64(value_of(var), raw);
  const uint32_t callback = u32(needle + layout::needle::value_callback);
  return gauge->machine().call_double(callback, {var}, "needle callback");
}

double RunningDial::call_text_callback(uint32_t string_element,
                                       double argument) {
  uint32_t words[2];
  // The double is split into two 32-bit words so that it passes by value as two argument words.
  gh::push_double(argument, words);
  const uint32_t callback =
      u32(string_element + layout::string_element::text_callback);
  return gauge->machine().call_double(callback, {words[0], words[1]},
                                      "text callback");
}

std::string RunningDial::text(uint32_t string_element) const {
  return gauge->machine().read_cstring(
      u32(string_element + layout::string_element::text_buffer), 64);
}

std::vector<RunningDial::TablePoint> RunningDial::calibration_table(
    uint32_t needle) const {
  namespace N = layout::needle;
  namespace P = layout::nonlinearity_point;
  const uint32_t table = u32(needle + N::calibration_table);
  std::vector<TablePoint> points;
  // The count is read again on each pass; zero or a negative count gives an empty table.
  for (int32_t i = 0; i < i32(needle + N::calibration_count); ++i) {
    const uint32_t p = table + i * P::size;
    points.push_back({i32(p + P::x), i32(p + P::y), f64(p + P::value)});
  }
  return points;
}

bool same_bits(double a, double b) {
  // Unlike ==, this tells 0 from -0 and matches a NaN with itself.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

double direction_difference(double a, double b) {
  // For a=10 and b=350, fmod(-340, 360) gives -340, which is at most -180, so the result is 20.
  double d = std::fmod(a - b, 360.0);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d;
}

double direction_to(gh::PointD pivot, int x, int y) {
  return std::atan2(y - pivot.y, x - pivot.x) * 180 / std::numbers::pi;
}

}  // namespace engine_fuel_test
