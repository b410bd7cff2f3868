/*
 * Loads a gauge module from the distribution directory and drives it for the flight tests. The
 * constructor runs install, initialize and one frame. After that, tests advance frames and read
 * the emulated machine's memory through the typed readers. A needle's calibration table is read
 * straight from its element record: a pointer to the table, a count, and fixed-size points. The
 * free helpers turn file names into test names and measure angles in degrees.
 */
#include "running_gauge.h"

#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

namespace flight_test {

RunningGauge::RunningGauge(std::string_view file_name)
    : gauge(gh::GaugeInstance::load(
          std::string(GAUGE_DIST_DIR) + "/" + std::string(file_name), env)) {
  // EXPECT is used here because ASSERT cannot return out of a constructor, so the later steps
  // still run after a failure.
  EXPECT_TRUE(gauge->install()) << gauge->fault_message();
  EXPECT_TRUE(gauge->initialize()) << gauge->fault_message();
  // One frame, so that the elements of a plot are there to be looked at.
  EXPECT_TRUE(gauge->frame()) << gauge->fault_message();
}

void RunningGauge::frames(int count) {
  // ASSERT returns only from this loop at the first failing frame, and the caller goes on.
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(gauge->frame()) << gauge->fault_message();
}

const gh::ElementState& RunningGauge::element(size_t index) const {
  return gauge->elements().at(index);
}

double RunningGauge::f64(uint32_t address) const {
  return gauge->machine().read_f64(address);
}
int32_t RunningGauge::i32(uint32_t address) const {
  return gauge->machine().read_i32(address);
}
uint32_t RunningGauge::u32(uint32_t address) const {
  return gauge->machine().read_u32(address);
}

std::vector<RunningGauge::TablePoint> RunningGauge::calibration_table(
    size_t needle_index) const {
  namespace N = layout::needle;
  namespace P = layout::nonlinearity_point;
  // The table pointer and point count are read from the element's record, and each point lies at
  // table + i * P::size; a count of zero or below gives an empty vector.
  const uint32_t needle = element(needle_index).address;
  const uint32_t table = u32(needle + N::calibration_table);
  std::vector<TablePoint> points;
  for (int32_t i = 0; i < i32(needle + N::calibration_count); ++i) {
    const uint32_t p = table + i * P::size;
    points.push_back({i32(p + P::x), i32(p + P::y), f64(p + P::value)});
  }
  return points;
}

std::string test_name(std::string_view file_name) {
  // Everything from the last '.' is dropped; with no dot, rfind gives npos and the whole name is
  // kept. Other non-alphanumerics become '_', so "a-b.x" gives "a_b".
  std::string name(file_name.substr(0, file_name.rfind('.')));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

double direction_difference(double a, double b) {
  // fmod keeps the sign of a - b, so d is in (-360, 360), and the two steps fold it into (-180,
  // 180]. For example, 10 minus 350 gives -340, which becomes 20, and 190 minus 10 stays 180.
  double d = std::fmod(a - b, 360.0);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d;
}

double direction_to(double from_x, double from_y, double to_x, double to_y) {
  // atan2 gives 0 degrees along +x and 90 along +y, within (-180, 180].
  return std::atan2(to_y - from_y, to_x - from_x) * 180 / std::numbers::pi;
}

}  // namespace flight_test
