// The needle callbacks of the dials: each turns the raw host value into what
// its table is calibrated in and limits it to 0 .. the table's last value;
// values that are not numbers give 0; the variable record is never written.
#include <cmath>
#include <limits>
#include <ostream>

#include "tests/support/running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Case {
  double raw;
  double expected;
};

struct NeedleCallback {
  std::string_view file;
  size_t needle;  // index in the element chain
  std::vector<Case> cases;
};

void PrintTo(const NeedleCallback& c, std::ostream* os) {
  *os << c.file << " element " << c.needle;
}

class NeedleCallbacks : public ::testing::TestWithParam<NeedleCallback> {};

TEST_P(NeedleCallbacks, ConvertAndLimitWithoutWritingTheRecord) {
  RunningGauge dial{GetParam().file};
  const uint32_t needle = dial.element(GetParam().needle);
  for (const Case& c : GetParam().cases) {
    EXPECT_EQ(dial.call_needle_callback(needle, c.raw), c.expected)
        << "raw " << c.raw;
    const double left = dial.var_value(RunningGauge::needle_var(needle));
    EXPECT_TRUE(same_bits(left, c.raw)) << "record changed for raw " << c.raw;
  }
}

// Both rotor speed dials: raw / 16384 * 100, limited to 107 (engine 1) and
// 110 (engine 2).
const std::vector<Case> shared_rotor_cases = {
    {0, 0}, {8192, 50}, {16384, 100}, {-1, 0}, {-16384, 0},
    {nan, 0}, {-inf, 0}, {-1e300, 0}};

std::vector<Case> with(std::vector<Case> cases, std::vector<Case> more) {
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Dials, NeedleCallbacks,
    ::testing::Values(
        NeedleCallback{n1_file, 2,
                       with(shared_rotor_cases,
                            {{17530, 106.99462890625},
                             {17531, 107},
                             {18022, 107},
                             {inf, 107},
                             {1e300, 107}})},
        NeedleCallback{n2_file, 2,
                       with(shared_rotor_cases,
                            {{17531, 107.000732421875},
                             {18022, 109.99755859375},
                             {18023, 110},
                             {inf, 110},
                             {1e300, 110}})},
        NeedleCallback{egt_file, 2,
                       {{0, 0}, {1905, 1905}, {9000.25, 9000.25},
                        {15240, 15240}, {15240.5, 15240}, {1e12, 15240},
                        {inf, 15240}, {-1, 0}, {-0.5, 0}, {nan, 0}}},
        NeedleCallback{pressure_ratio_file, 1,
                       {{0, 0}, {4096, 4096}, {10240, 10240}, {15360, 15360},
                        {26624, 26624}, {26624.5, 26624}, {1e9, 26624},
                        {-1, 0}, {-26624, 0}, {nan, 0}}},
        NeedleCallback{fuel_flow_file, 2,
                       {{0, 0}, {5500, 5500}, {12000, 12000}, {12001, 12000},
                        {inf, 12000}, {-5, 0}, {-inf, 0}, {nan, 0}}}),
    [](const auto& info) { return test_name(info.param.file); });

// The sub-dial pointers show the units digit of the limited percent reading:
// numeral k of the 0-to-9 sub-dial stands at 90 + 36 k degrees (0 at the
// bottom, clockwise).
double subdial_degrees(double units) { return 90 + 36 * units; }

class SubdialCallbacks : public ::testing::TestWithParam<NeedleCallback> {};

TEST_P(SubdialCallbacks, ShowTheUnitsDigitOfThePercentReading) {
  RunningGauge dial{GetParam().file};
  const uint32_t needle = dial.element(GetParam().needle);
  for (const Case& c : GetParam().cases) {
    EXPECT_NEAR(dial.call_needle_callback(needle, c.raw), c.expected, 1e-9)
        << "raw " << c.raw;
    const double left = dial.var_value(RunningGauge::needle_var(needle));
    EXPECT_TRUE(same_bits(left, c.raw)) << "record changed for raw " << c.raw;
  }
}

const std::vector<Case> shared_subdial_cases = {
    {0, subdial_degrees(0)},       {4096, subdial_degrees(5)},
    {8192, subdial_degrees(0)},    {14336, subdial_degrees(7.5)},
    {16384, subdial_degrees(0)},   {16384 * 0.99, subdial_degrees(9)},
    {-100, subdial_degrees(0)},    {nan, subdial_degrees(0)}};

INSTANTIATE_TEST_SUITE_P(
    Dials, SubdialCallbacks,
    ::testing::Values(
        // Beyond the limit the sub-dial stays with the main pointer: 107 % on
        // engine 1, 110 % on engine 2.
        NeedleCallback{n1_file, 3,
                       with(shared_subdial_cases,
                            {{18022, subdial_degrees(7)}, {inf, subdial_degrees(7)}})},
        NeedleCallback{n2_file, 3,
                       with(shared_subdial_cases,
                            {{17531, subdial_degrees(7.000732421875)},
                             {1e300, subdial_degrees(0)}})}),
    [](const auto& info) { return test_name(info.param.file); });

}  // namespace
}  // namespace engine_fuel_test
