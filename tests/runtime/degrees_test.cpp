// Angle arithmetic in degrees without the C library: exact where exact
// answers exist, close to glibc elsewhere. (The same code gives the same
// bits in the 32-bit Windows-side test host; the real-loader lane checks
// what of it reaches module memory.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "host/runtime/degrees.h"
#include "host/runtime/element_geometry.h"

namespace gh {
namespace {

// Distance in units in the last place; huge across a sign change.
uint64_t ulps(double a, double b) {
  if (a == b) return 0;
  if (std::signbit(a) != std::signbit(b)) return UINT64_MAX;
  int64_t x = std::bit_cast<int64_t>(a), y = std::bit_cast<int64_t>(b);
  return uint64_t(x > y ? x - y : y - x);
}

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(Degrees, ExactFmodIsBitForBitTheCLibrarys) {
  std::vector<double> xs = {0.0, -0.0, 1.0, 359.0, 360.0, -360.0, 360.5, -725.5, 1e22, -1e22,
                            1e300, -1e300, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(), std::nextafter(360.0, 0.0),
                            std::nextafter(720.0, 1e9), 123456789.125};
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) xs.push_back(v);
  }
  for (double period : {360.0, 24.0, 60.0, 0.1}) {
    for (double x : xs)
      EXPECT_EQ(std::bit_cast<uint64_t>(exact_fmod(x, period)),
                std::bit_cast<uint64_t>(std::fmod(x, period)))
          << x << " mod " << period;
    EXPECT_TRUE(std::isnan(exact_fmod(inf, period)));
    EXPECT_TRUE(std::isnan(exact_fmod(nan_value, period)));
  }
}

TEST(Degrees, SignedDegreesWrapIntoHalfOpenHalfTurn) {
  struct Case { double in, out; };
  for (const Case& c : std::vector<Case>{{0, 0}, {180, 180}, {-180, 180}, {540, 180}, {190, -170},
                                         {-190, 170}, {359.5, -0.5}, {720, 0}, {1e300, 0}})
    EXPECT_EQ(signed_degrees(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(signed_degrees(nan_value)));
}

TEST(Degrees, SinAndCosAreExactAtQuarterTurns) {
  struct Case { double degrees, sin, cos; };
  for (const Case& c : std::vector<Case>{{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0},
                                         {360, 0, 1}, {-90, -1, 0}, {-270, 1, 0}, {450, 1, 0},
                                         {1e300, 0, 1}}) {
    SinCos t = sin_cos_degrees(c.degrees);
    EXPECT_EQ(t.sin, c.sin) << c.degrees;
    EXPECT_EQ(t.cos, c.cos) << c.degrees;
    EXPECT_FALSE(std::signbit(t.sin) && t.sin == 0) << c.degrees << ": negative zero";
    EXPECT_FALSE(std::signbit(t.cos) && t.cos == 0) << c.degrees << ": negative zero";
  }
  EXPECT_EQ(sin_cos_degrees(30).sin, 0.49999999999999994);  // sin of pi/6 rounded, as glibc
  for (double d : {inf, -inf, nan_value}) {
    EXPECT_TRUE(std::isnan(sin_cos_degrees(d).sin));
    EXPECT_TRUE(std::isnan(sin_cos_degrees(d).cos));
  }
}

// Against glibc on the same radians, away from the quarter turns (there
// the C library's own reduction of an inexact pi decides the last bits).
TEST(Degrees, SinAndCosAgreeWithTheCLibraryWithinAnUlp) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> angle(-45.0, 45.0);
  for (int i = 0; i < 200000; ++i) {
    const double d = i % 2 ? angle(random) : std::round(angle(random) * 8) / 8;
    if (std::fabs(d) < 1e-3) continue;
    const double radians = d * (std::numbers::pi / 180.0);
    SinCos t = sin_cos_degrees(d);
    ASSERT_LE(ulps(t.sin, std::sin(radians)), 1u) << d;
    ASSERT_LE(ulps(t.cos, std::cos(radians)), 1u) << d;
    // Each other quarter turn is the same computation moved exactly.
    SinCos q = sin_cos_degrees(d + 90);
    if (std::fabs(d) < 45 && d + 90 - 90 == d) {
      ASSERT_EQ(q.sin, t.cos) << d;
      ASSERT_EQ(q.cos, -t.sin + 0.0) << d;
    }
  }
}

TEST(Degrees, Atan2ExactOnAxesAndDiagonalsAndCloseElsewhere) {
  struct Case { double y, x, degrees; };
  for (const Case& c : std::vector<Case>{{0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, -90},
                                         {5, 5, 45}, {-5, -5, -135}, {5, -5, 135}, {-3, 3, -45},
                                         {0, -0.0, 180}, {-0.0, -1, -180}, {inf, inf, 45},
                                         {-inf, 1, -90}, {1, -inf, 180}})
    EXPECT_EQ(atan2_degrees(c.y, c.x), c.degrees) << c.y << "," << c.x;
  EXPECT_TRUE(std::isnan(atan2_degrees(nan_value, 1)));
  std::mt19937_64 random(13);
  std::uniform_int_distribution<int> pixel(-400, 400);
  for (int i = 0; i < 200000; ++i) {
    const double y = pixel(random), x = pixel(random) + (i % 3) * 0.25;
    const double glibc = std::atan2(y, x) * 180.0 / std::numbers::pi;
    ASSERT_LE(ulps(atan2_degrees(y, x), glibc), 4u) << y << "," << x;
  }
}

// A needle turned a quarter turn maps pixels onto whole pixels exactly.
TEST(Degrees, QuarterTurnNeedleMatricesAreExact) {
  for (double degrees : {90.0, 180.0, -90.0, 270.0, 3600.0}) {
    Affine a = needle_transform({100, 50}, {4, 30}, degrees);
    for (double v : {a.xx, a.yx, a.xy, a.yy, a.x0, a.y0})
      EXPECT_EQ(v, std::round(v)) << degrees << ": " << v;
  }
}

}  // namespace
}  // namespace gh
