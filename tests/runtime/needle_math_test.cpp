// The pure geometry behind needles, moving images and sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/runtime/element_geometry.h"
#include "host/runtime/needle_math.h"

namespace gh {
namespace {

TEST(NeedleMath, DirectionUsesClockwiseScreenAngles) {
  struct Case { double dx, dy, degrees; };
  for (const Case& c : std::vector<Case>{{10, 0, 0}, {0, 10, 90}, {0, -10, -90},
                                         {-10, 0, 180}, {5, 5, 45}, {-5, -5, -135}}) {
    EXPECT_NEAR(direction_degrees(100, 100, 100 + c.dx, 100 + c.dy), c.degrees, 1e-9)
        << c.dx << "," << c.dy;
  }
}

// A table given as raw point directions, the value looked up, the angle.
struct TableCase {
  const char* name;
  std::vector<TablePoint> raw;
  double value;
  double angle;
};

TEST(NeedleMath, TableInterpolatesAlongTheTablesOwnTurn) {
  const std::vector<TablePoint> clockwise_through_180 = {
      {0, 150}, {10, -170}, {20, -120}};  // 150 -> 190 -> 240 clockwise
  const std::vector<TablePoint> counterclockwise_through_180 = {
      {0, -150}, {10, 170}, {20, 120}};  // -150 -> -190 -> -240
  // Nearly a whole turn clockwise (a dial scale from 32 to 355 degrees
  // from straight up), given in screen angles.
  const std::vector<TablePoint> nearly_full_turn = {
      {0, -58}, {1, -31}, {2, 0},    {3, 31},   {4, 62},  {5, 121},
      {6, 150}, {7, 180}, {8, -152}, {9, -122}, {10, -95}};
  const std::vector<TablePoint> plain = {{0, -90}, {50, 0}, {100, 90}};
  const std::vector<TableCase> cases = {
      {"middle of first step", plain, 25, -45},
      {"exact point", plain, 50, 0},
      {"below the table clamps", plain, -30, -90},
      {"above the table clamps", plain, 1000, 90},
      {"NaN takes the first point", plain, std::nan(""), -90},
      {"clockwise through 180", clockwise_through_180, 5, 170},
      {"clockwise past 180", clockwise_through_180, 15, 215},
      {"counterclockwise through 180", counterclockwise_through_180, 5, -170},
      {"nearly a full turn, last step", nearly_full_turn, 9.5, -108.5},
      {"nearly a full turn, across 180", nearly_full_turn, 7.5, 194},
  };
  for (const TableCase& c : cases) {
    std::vector<TablePoint> table = unwrap_table(c.raw);
    double angle = table_angle(table, c.value);
    // Compare directions: angles 360 apart are the same needle position.
    EXPECT_NEAR(std::remainder(angle - c.angle, 360.0), 0.0, 1e-9) << c.name;
    // And the unwrapped table itself is continuous in one direction.
    for (size_t i = 1; i < table.size(); ++i) {
      double step = table[i].degrees - table[i - 1].degrees;
      EXPECT_LT(std::abs(step), 360.0) << c.name;
      EXPECT_EQ(step >= 0, table.back().degrees >= table.front().degrees) << c.name;
    }
  }
}

TEST(NeedleMath, EmptyTableGivesTheValueItself) {
  EXPECT_EQ(table_angle({}, 123.5), 123.5);
}

TEST(NeedleMath, RateLimitMovesAtMostTheLimit) {
  struct Case { double previous, target, limit, expected; };
  for (const Case& c : std::vector<Case>{{0, 50, 10, 10},
                                         {0, -50, 10, -10},
                                         {0, 5, 10, 5},
                                         {100, 300, 0, 300},   // 0: no limit
                                         {100, 300, -4, 300},  // negative: no limit
                                         {-90, 270, 1, -89}}) {
    EXPECT_EQ(rate_limited_angle(c.previous, c.target, c.limit), c.expected)
        << c.previous << " -> " << c.target << " limit " << c.limit;
  }
}

TEST(ElementGeometry, MovingImageOffsetIsLimitedAndLinear) {
  struct Case { double v, min, max; int strip, window; double offset; };
  for (const Case& c : std::vector<Case>{{0, 0, 150, 317, 167, 0},
                                         {75, 0, 150, 317, 167, 75},
                                         {150, 0, 150, 317, 167, 150},
                                         {900, 0, 150, 317, 167, 150},
                                         {-5, 0, 150, 317, 167, 0},
                                         {4.5, 0, 9, 320, 28, 146},
                                         {3, 2, 2, 320, 28, 0},       // fixed axis
                                         {3, 0, 9, 20, 28, 0}}) {     // strip shorter
    EXPECT_NEAR(moving_image_offset(c.v, c.min, c.max, c.strip, c.window), c.offset, 1e-9)
        << c.v;
  }
}

TEST(ElementGeometry, NeedleTransformPutsPivotOnPivotAndTurnsClockwise) {
  Affine a = needle_transform({157, 148}, {11, 11}, 90);
  PointD pivot = a.apply({11, 11});
  EXPECT_NEAR(pivot.x, 157, 1e-9);
  EXPECT_NEAR(pivot.y, 148, 1e-9);
  PointD tip = a.apply({111, 11});  // 100 px right of the pivot in the bitmap
  EXPECT_NEAR(tip.x, 157, 1e-9);
  EXPECT_NEAR(tip.y, 248, 1e-9);    // pointing down at +90
}

TEST(ElementGeometry, SpriteTurnsCounterclockwiseAboutTheTurningPoint) {
  // A 256-pixel texture at half size; its middle sits on the turning point.
  Affine a = sprite_transform({128, 128}, 0.5, 0.5, {0, 0}, 90, {178, 186});
  PointD middle = a.apply({128, 128});
  EXPECT_NEAR(middle.x, 178, 1e-9);
  EXPECT_NEAR(middle.y, 186, 1e-9);
  PointD east = a.apply({228, 128});  // right of the middle in the texture
  EXPECT_NEAR(east.x, 178, 1e-9);
  EXPECT_NEAR(east.y, 136, 1e-9);     // turned to the top
}

TEST(ElementGeometry, SpriteShiftFollowsTheTurnedTextureAxes) {
  // Shifted 10 px down in texture axes, turned a quarter counterclockwise:
  // texture "down" now points right on the screen.
  Affine a = sprite_transform({128, 128}, 1.5, 1.5, {0, 10}, 90, {178, 184});
  PointD middle = a.apply({128, 128});
  EXPECT_NEAR(middle.x, 188, 1e-9);
  EXPECT_NEAR(middle.y, 184, 1e-9);
}

}  // namespace
}  // namespace gh
