// Faces agree with their calibration tables: the face picture the module
// carries has a light mark on the dark dial exactly at every pixel its
// needles' tables aim at.
#include "tests/support/running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;

struct Dial {
  std::string_view file;
  size_t face;    // element drawing the face
  size_t needle;  // element holding the table
};

// Marks are near white on a dark dial.
bool is_mark(uint32_t pixel) {
  constexpr uint32_t light = 180;
  return ((pixel >> 16) & 0xFF) >= light && ((pixel >> 8) & 0xFF) >= light &&
         (pixel & 0xFF) >= light;
}

class FaceCalibration : public ::testing::TestWithParam<Dial> {};

TEST_P(FaceCalibration, FaceHasAMarkAtEveryTablePoint) {
  RunningGauge g{GetParam().file};
  g.frames();
  const gh::Image* face = g.gauge->image(g.plotted(GetParam().face).resource_id);
  ASSERT_NE(face, nullptr);
  const auto table = g.calibration_table(g.plotted(GetParam().needle).address);
  ASSERT_FALSE(table.empty());
  for (const auto& p : table) {
    ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < face->width && p.y < face->height);
    EXPECT_TRUE(is_mark(face->at(p.x, p.y)))
        << "value " << p.value << " at (" << p.x << ", " << p.y << ") is 0x" << std::hex
        << face->at(p.x, p.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Dials, FaceCalibration,
                         ::testing::Values(Dial{airspeed_file, 0, 5},
                                           Dial{turn_coordinator_file, 1, 3}),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("airspeed")
                                                  : std::string("turn_coordinator");
                         });

}  // namespace
}  // namespace flight_test
