// Drawing helpers keep the conventions the gauges rely on: angles as the
// needles turn, marks through calibration points, exact mask colours,
// needles along +x, text centred where it is placed.
#include "artwork/art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Counts a pixel as drawn only when its channel sum passes 300, an average above 100, so faint
// antialiased fringes do not count: (110,100,100) sums 310 and is lit, while (40,40,40) sums 120
// and is not.
bool lit(const art::Rgb& c) { return c.r + c.g + c.b > 3 * 100; }

TEST(Geometry, AnglesFollowTheNeedleConvention) {
  const art::Point c{50, 50};
  struct Case {
    double degrees;
    art::Point expected;
  } cases[] = {{0, {60, 50}}, {-90, {50, 40}}, {90, {50, 60}}, {180, {40, 50}}};
  for (const Case& k : cases) {
    const art::Point p = art::polar(c, 10, k.degrees);
    EXPECT_NEAR(p.x, k.expected.x, 1e-9) << k.degrees;
    EXPECT_NEAR(p.y, k.expected.y, 1e-9) << k.degrees;
    // std::remainder folds the difference into [-180,180], so angle_to may report 180 as -180, or
    // -90 as 270, and the case still passes.
    EXPECT_NEAR(std::remainder(art::angle_to(c, p) - k.degrees, 360), 0, 1e-9);
  }
}

// The tick is short, so a black pixel halfway back to the pivot shows the mark is drawn around the
// target point and not as a line from the pivot.
TEST(Marks, TickAtPassesThroughTheTargetPixelAndNotThePivotSide) {
  const art::Point pivot{60.5, 60.5};
  const art::Point targets[] = {{100.5, 60.5}, {60.5, 15.5}, {31.5, 89.5}, {91.5, 27.5}};
  for (const art::Point t : targets) {
    art::Canvas c(121, 121);
    art::tick_at(c, pivot, t, 4, 4, {2, art::grey(255)});
    // Every target sits on a pixel centre, so truncating picks the target's own pixel: 100.5 gives
    // column 100.
    EXPECT_TRUE(lit(c.pixel(int(t.x), int(t.y)))) << t.x << "," << t.y;
    const art::Point halfway{(pivot.x + t.x) / 2, (pivot.y + t.y) / 2};
    // For the target (100.5,60.5), halfway is (80.5,60.5), 20 px from the target and well beyond a
    // tick of this size.
    EXPECT_EQ(c.pixel(int(halfway.x), int(halfway.y)), art::kBlack);
  }
}

TEST(Masks, HoldOnlyMaskColourInsideAndPureBlackOutside) {
  art::Canvas c(40, 30);
  // Fractional edges force partial coverage, which must still produce the exact mask colour and
  // never a blend with black.
  art::mask_rect(c, {3, 4, 10.5, 7.25});
  art::mask_disc(c, {28.3, 15.6}, 8.4);
  // ASSERT ends the test at the first blended pixel instead of reporting every one of the 1200.
  for (const art::Rgb& p : c.pixels()) ASSERT_TRUE(p == art::kBlack || p == art::kMask);
  EXPECT_EQ(c.pixel(5, 6), art::kMask);
  EXPECT_EQ(c.pixel(28, 15), art::kMask);
  EXPECT_EQ(c.pixel(1, 1), art::kBlack);
}

TEST(Needles, PointAlongPlusXFromTheHub) {
  art::Canvas c(100, 21);
  const art::Point hub{10.5, 10.5};
  // No angle is given, so the blade must lie along +x: from hub x 10.5 with tip 85, it ends near x
  // 95.5.
  art::needle(c, hub, {.tip = 85, .hub_width = 6, .tip_width = 1, .colour = art::grey(240)});
  EXPECT_TRUE(lit(c.pixel(10, 10)));
  EXPECT_TRUE(lit(c.pixel(93, 10)));  // near the tip, on the axis
  EXPECT_EQ(c.pixel(97, 10), art::kBlack);  // beyond the tip
  EXPECT_EQ(c.pixel(4, 10), art::kBlack);   // no tail asked for
  EXPECT_EQ(c.pixel(50, 2), art::kBlack);   // off the blade
}

TEST(Text, LabelInkIsCentredOnItsPoint) {
  // The box measured is the ink itself, so label has to allow for the space beside glyphs and for
  // the baseline. Single digits and a wider string both have to pass.
  for (const char* text : {"12", "3", "6", "9", "ABC"}) {
    art::Canvas c(120, 80);
    const art::Point at{60, 40};
    art::label(c, at, text, {"DejaVu Sans", 30, true}, art::grey(255));
    // The box starts inverted so that the first inked pixel sets all four edges; right still at -1
    // afterwards means nothing was drawn.
    int left = c.width(), right = -1, top = c.height(), bottom = -1;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x)
        if (c.pixel(x, y) != art::kBlack) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << text << " drew nothing";
    // The +1 treats the box as spanning pixel edges: ink in columns 50..69 covers 50..70, whose
    // centre is 60.0.
    EXPECT_NEAR((left + right + 1) / 2.0, at.x, 1.5) << text;
    EXPECT_NEAR((top + bottom + 1) / 2.0, at.y, 1.5) << text;
  }
}

}  // namespace

namespace {

TEST(Drums, EachLabelSitsInItsOwnCellOnPaper) {
  const std::vector<std::string> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  const double cell = 20;
  art::Canvas c(16, 200);
  // Ten cells of 20 px fill the 200 px canvas exactly. The second colour, grey(30), is the paper,
  // as the corner check below shows.
  art::digit_strip(c, {0, 0, 16, 0}, cell, digits, {"DejaVu Sans", 14}, art::grey(250), art::grey(30));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    SCOPED_TRACE(digits[i]);
    const int top = static_cast<int>(i * cell);
    EXPECT_EQ(c.pixel(0, top), (art::Rgb{30, 30, 30}));  // paper at the cell's corner
    int ink_rows = 0;
    // A row counts once if any of its pixels is lit; paper at 30 sums 90 and never counts as lit.
    for (int y = top; y < top + cell; ++y) {
      bool row_has_ink = false;
      for (int x = 0; x < c.width(); ++x) row_has_ink |= lit(c.pixel(x, y));
      ink_rows += row_has_ink;
    }
    EXPECT_GE(ink_rows, 8);  // a digit of about 10 px height in this cell
  }
}

}  // namespace

namespace {

TEST(Fills, PolygonCoversItsInsideOnly) {
  art::Canvas c(40, 40);
  // The triangle narrows to an apex at (20,35), and the gradient runs from 250 at the top to 150
  // at the bottom.
  art::fill_polygon(c, {{5, 5}, {35, 5}, {20, 35}}, art::vertical(art::grey(250), art::grey(150)));
  EXPECT_TRUE(lit(c.pixel(20, 10)));
  EXPECT_TRUE(lit(c.pixel(20, 28)));
  // At y 30 the sloping sides bound the triangle to about x 17.5..22.5, so columns 6 and 34 lie
  // outside it.
  EXPECT_EQ(c.pixel(6, 30), art::kBlack);
  EXPECT_EQ(c.pixel(34, 30), art::kBlack);
  EXPECT_GT(c.pixel(20, 7).r, c.pixel(20, 30).r);  // vertical shade: lighter at the top
}

}  // namespace
