// The dials' pictures: an all-black base; faces black outside the bezel and
// lit with a mark at every pixel a needle's table aims at.
#include <algorithm>
#include <ostream>

#include "host/pe/pe_image.h"
#include "tests/support/running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

struct Pictures {
  std::string_view file;
  std::vector<size_t> calibrated_needles;  // chain indexes with tables
};

void PrintTo(const Pictures& m, std::ostream* os) { *os << m.file; }

class ModulePictures : public ::testing::TestWithParam<Pictures> {};

TEST_P(ModulePictures, BaseIsAllBlackAndTheFaceIsBlackOutsideItsBezel) {
  RunningGauge dial{GetParam().file};
  if (const gh::Image* base = dial.gauge->image(0x1000)) {
    EXPECT_TRUE(std::all_of(base->pixels.begin(), base->pixels.end(),
                            [](uint32_t pixel) { return pixel == 0; }));
  }
  const gh::Image* face = dial.gauge->image(0x2000);
  ASSERT_NE(face, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, {301, 0}, {0, 301}, {301, 301}, {20, 20}})
    EXPECT_EQ(face->at(x, y), 0u) << x << ", " << y;
  EXPECT_NE(face->at(151, 151), 0u) << "the dial itself is not transparent";
}

// A mark is light ink on the dark dial: white, or the orange limit mark.
bool is_mark(uint32_t pixel) {
  return std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}) >= 200;
}

TEST_P(ModulePictures, FaceHasAMarkAtEveryTablePoint) {
  RunningGauge dial{GetParam().file};
  const gh::Image* face = dial.gauge->image(0x2000);
  ASSERT_NE(face, nullptr);
  for (size_t index : GetParam().calibrated_needles) {
    const auto table = dial.calibration_table(dial.element(index));
    ASSERT_FALSE(table.empty());
    for (const auto& point : table)
      EXPECT_TRUE(is_mark(face->at(point.x, point.y)))
          << "value " << point.value << " at (" << point.x << ", " << point.y
          << ") is 0x" << std::hex << face->at(point.x, point.y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dials, ModulePictures,
    ::testing::Values(Pictures{n1_file, {2}}, Pictures{n2_file, {2}}, Pictures{egt_file, {2}},
                      Pictures{pressure_ratio_file, {1}}, Pictures{fuel_flow_file, {2}},
                      Pictures{left_tank_file, {2}}, Pictures{total_fuel_file, {}}),
    [](const auto& info) { return test_name(info.param.file); });

}  // namespace
}  // namespace engine_fuel_test
