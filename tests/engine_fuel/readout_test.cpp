// The five-digit readouts: "%05d" of the pounds truncated towards zero;
// whatever needs more than five characters is shown saturated (99999,
// -9999) and a value that is not a number as 00000, never overrunning the
// host's text buffer (the host faults the gauge if a callback writes past
// it, which a frame would report).
#include <limits>
#include <ostream>
#include <vector>

#include "tests/support/running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pounds_per_unit = 6.6015;

// A readout: its module, the three host variables it adds up (the last one
// subtracted for fuel used) and its place in the chain.
struct Readout {
  std::string_view file;
  uint32_t vars[3];
  size_t index;
};

// Fuel used: (292 + 294 - 304) in pounds, from the string's own records.
constexpr Readout fuel_used{fuel_flow_file, {292, 294, 304}, 3};
// Total fuel: (304 + 303 + 305) in pounds, from the module's own records,
// refreshed by the update routine in the same frame.
constexpr Readout total_fuel{total_fuel_file, {304, 303, 305}, 2};

struct Case {
  double a, b, c;  // the readout's three variables in order
  std::string text;
  const Readout* readout = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.readout->file << ": " << c.a << ", " << c.b << ", " << c.c << " -> \"" << c.text << '"';
}

std::vector<Case> on(const Readout& readout, std::vector<Case> cases) {
  for (Case& c : cases) c.readout = &readout;
  return cases;
}

class Readouts : public ::testing::TestWithParam<Case> {};

TEST_P(Readouts, ShowWholePoundsInTheSameFrame) {
  const Case& c = GetParam();
  RunningGauge dial{c.readout->file};
  dial.set(c.readout->vars[0], c.a);
  dial.set(c.readout->vars[1], c.b);
  dial.set(c.readout->vars[2], c.c);
  dial.frames();
  EXPECT_EQ(dial.detail<gh::StringState>(c.readout->index).text, c.text);
  EXPECT_EQ(dial.text(dial.element(c.readout->index)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    FuelUsed, Readouts,
    ::testing::ValuesIn(on(fuel_used, {{1000, 500, 1200, "01980"},   // 1980.45
                                       {700, 500, 1200, "00000"},    // a + b = c
                                       {1000.1, 0, 1000, "00000"},   // 0.66015
                                       {1000, 0, 1001, "-0006"},     // -6.6015 towards zero
                                       {1200, 0, 0, "07921"},
                                       {15148, 0, 0, "99999"},       // 99999.522
                                       {15149, 0, 0, "99999"},       // 100006.1235 saturates
                                       {0, 0, 1514, "-9994"},
                                       {0, 0, 1516, "-9999"},        // -10007.874 saturates
                                       {1e300, 0, 0, "99999"},
                                       {0, 0, inf, "-9999"},
                                       {nan, 0, 0, "00000"},
                                       {inf, 0, inf, "00000"}})));   // inf - inf

INSTANTIATE_TEST_SUITE_P(
    TotalFuel, Readouts,
    ::testing::ValuesIn(on(total_fuel, {{1000, 500, 500, "13203"},
                                        {0, 0, 0, "00000"},
                                        {0.1, 0, 0, "00000"},
                                        {300, 0, 0, "01980"},
                                        {-1, 0, 0, "-0006"},
                                        {15148, 0, 0, "99999"},
                                        {15149, 0, 0, "99999"},
                                        {-1516, 0, 0, "-9999"},
                                        {1e300, 1e300, 0, "99999"},
                                        {-inf, 0, 0, "-9999"},
                                        {nan, 500, 500, "00000"}})));

TEST(FuelUsedCallback, ReturnsItsArgument) {
  RunningGauge dial{fuel_flow_file};
  EXPECT_EQ(dial.call_text_callback(dial.element(3), 1234.5), 1234.5);
}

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
