// The five-digit readouts: "%05d" of the pounds truncated towards zero;
// whatever needs more than five characters is shown saturated (99999,
// -9999) and a value that is not a number as 00000, never overrunning the
// host's text buffer (the host faults the gauge if a callback writes past
// it, which a frame would report).
#include <limits>
#include <ostream>

#include "running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pounds_per_unit = 6.6015;

struct Case {
  double a, b, c;
  std::string text;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.a << ", " << c.b << ", " << c.c << " -> \"" << c.text << '"';
}

// Fuel used: (292 + 294 - 304) in pounds, from the string's own records.
class FuelUsed : public ::testing::TestWithParam<Case> {};

TEST_P(FuelUsed, ShowsTheDifferenceInWholePounds) {
  const Case& c = GetParam();
  RunningGauge dial{fuel_flow_file};
  dial.set(292, c.a);
  dial.set(294, c.b);
  dial.set(304, c.c);
  dial.frames();
  EXPECT_EQ(std::get<gh::StringState>(dial.plotted(3).detail).text, c.text);
  EXPECT_EQ(dial.text(dial.element(3)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FuelUsed,
    ::testing::Values(Case{1000, 500, 1200, "01980"},   // 1980.45
                      Case{700, 500, 1200, "00000"},    // a + b = c
                      Case{1000.1, 0, 1000, "00000"},   // 0.66015
                      Case{1000, 0, 1001, "-0006"},     // -6.6015 towards zero
                      Case{1200, 0, 0, "07921"},
                      Case{15148, 0, 0, "99999"},       // 99999.522
                      Case{15149, 0, 0, "99999"},       // 100006.1235 saturates
                      Case{0, 0, 1514, "-9994"},
                      Case{0, 0, 1516, "-9999"},        // -10007.874 saturates
                      Case{1e300, 0, 0, "99999"},
                      Case{0, 0, inf, "-9999"},
                      Case{nan, 0, 0, "00000"},
                      Case{inf, 0, inf, "00000"}));     // inf - inf

TEST(FuelUsedCallback, ReturnsItsArgument) {
  RunningGauge dial{fuel_flow_file};
  EXPECT_EQ(dial.call_text_callback(dial.element(3), 1234.5), 1234.5);
}

// Total fuel: (304 + 303 + 305) in pounds, from the module's own records,
// refreshed by the update routine in the same frame.
class TotalFuel : public ::testing::TestWithParam<Case> {};

TEST_P(TotalFuel, ShowsTheSumInWholePoundsInTheSameFrame) {
  const Case& c = GetParam();
  RunningGauge dial{total_fuel_file};
  dial.set(304, c.a);
  dial.set(303, c.b);
  dial.set(305, c.c);
  dial.frames();
  EXPECT_EQ(std::get<gh::StringState>(dial.plotted(2).detail).text, c.text);
  EXPECT_EQ(dial.text(dial.element(2)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TotalFuel,
    ::testing::Values(Case{1000, 500, 500, "13203"},
                      Case{0, 0, 0, "00000"},
                      Case{0.1, 0, 0, "00000"},
                      Case{300, 0, 0, "01980"},
                      Case{-1, 0, 0, "-0006"},
                      Case{15148, 0, 0, "99999"},
                      Case{15149, 0, 0, "99999"},
                      Case{-1516, 0, 0, "-9999"},
                      Case{1e300, 1e300, 0, "99999"},
                      Case{-inf, 0, 0, "-9999"},
                      Case{nan, 500, 500, "00000"}));

TEST(TotalFuelCallback, ReturnsThePoundsBeforeTruncation) {
  RunningGauge dial{total_fuel_file};
  dial.set(304, 15148);
  dial.set(303, 0.5);
  dial.set(305, 0.25);
  dial.frames();
  const double pounds = (15148 + 0.5 + 0.25) * pounds_per_unit;
  // The argument is not used.
  EXPECT_EQ(dial.call_text_callback(dial.element(2), 0), pounds);
  EXPECT_EQ(dial.call_text_callback(dial.element(2), -77), pounds);
  EXPECT_EQ(dial.text(dial.element(2)), "99999");
}

TEST(TotalFuelUpdate, RefreshesTheQuantitiesBeforeTheElements) {
  RunningGauge dial{total_fuel_file};
  dial.gauge->clear_service_calls();
  dial.frames();
  namespace S = layout::slot;
  std::vector<uint32_t> slots, looked_up;
  for (const gh::ServiceCall& call : dial.gauge->service_calls()) {
    slots.push_back(call.slot);
    if (call.slot == S::lookup_var)
      looked_up.push_back(dial.u32(call.args.at(0) + layout::module_var::var_id));
  }
  EXPECT_EQ(slots, (std::vector<uint32_t>{S::lookup_var, S::lookup_var,
                                          S::lookup_var, S::element_list_update,
                                          S::element_list_generate,
                                          S::element_list_plot}));
  EXPECT_EQ(looked_up, (std::vector<uint32_t>{304, 303, 305}));
}

}  // namespace
}  // namespace engine_fuel_test
