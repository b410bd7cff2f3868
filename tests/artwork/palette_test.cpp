// Palette reduction rules: pure black stays the transparent index 0 and
// nothing else becomes it, masks keep (1,1,1), small pictures stay exact.
#include "artwork/art.h"
#include "tests/artwork/bmp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using Painter = std::function<art::Rgb(int x, int y)>;

// Fills the canvas row by row from the colour function and returns it on the heap, ready to be
// passed to quantise.
std::unique_ptr<art::Canvas> paint(int w, int h, const Painter& colour_at) {
  auto c = std::make_unique<art::Canvas>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c->set_pixel(x, y, colour_at(x, y));
  return c;
}

// Near-black colours that must neither turn transparent nor be merged into
// pure black, scattered over a picture; the rest comes from `background`.
art::Rgb with_near_blacks(int x, int y, const Painter& background) {
  // Black is listed twice so that the table has eight entries for the %8 below. Every entry other
  // than black must keep an index of its own.
  static const art::Rgb specials[] = {art::kBlack, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
                                      art::kMask,  {2, 2, 2}, {1, 1, 2}, art::kBlack};
  // Roughly one pixel in five is special, starting at x 0, 5, 10 on row 0. For example, (5,0)
  // gives (35+0)%8 = 3, which is {0,1,0}.
  if ((x + 3 * y) % 5 == 0) return specials[(x * 7 + y) % 8];
  return background(x, y);
}

struct PaletteCase {
  const char* name;
  Painter background;
};

// The first picture uses four colours (40..43 in red). The second gives each of the 64×64 pixels a
// distinct red and green pair, 4096 colours, so quantise must reduce them.
const PaletteCase kPictures[] = {
    {"few colours", [](int x, int) { return art::Rgb{static_cast<std::uint8_t>(40 + x % 4), 90, 200}; }},
    {"many colours",
     [](int x, int y) {
       return art::Rgb{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                       static_cast<std::uint8_t>((x + y) * 2)};
     }},
};

TEST(Palette, PureBlackIsIndexZeroAndUsedOnlyByPureBlackPixels) {
  for (const auto& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const auto canvas = paint(64, 64, [&](int x, int y) { return with_near_blacks(x, y, picture.background); });
    const art::IndexedImage image = art::quantise(*canvas);
    // Indices are 8-bit, so the palette can hold at most 256 entries.
    ASSERT_LE(image.palette.size(), 256u);
    EXPECT_EQ(image.palette[0], art::kBlack);
    for (std::size_t i = 1; i < image.palette.size(); ++i) EXPECT_NE(image.palette[i], art::kBlack) << i;
    const std::vector<art::Rgb> pixels = canvas->pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // Index 0 is used exactly when the source pixel is pure black, so near-blacks such as
      // {0,0,1} must map to another entry.
      ASSERT_EQ(image.indices[i] == 0, pixels[i] == art::kBlack) << "pixel " << i;
      // The mask colour must come back exact and must not be merged with a neighbouring
      // near-black.
      if (pixels[i] == art::kMask) {
        ASSERT_EQ(image.palette[image.indices[i]], art::kMask);
      }
    }
  }
}

TEST(Palette, PicturesWithAtMost255ColoursBesidesBlackAreKeptExactly) {
  for (int count : {1, 17, 255}) {
    SCOPED_TRACE(count);
    const auto canvas = paint(32, 32, [count](int x, int y) {
      // At count 255 the 1024 pixels use i from 0 to 255, which is 256 colours with black, exactly
      // the palette's limit. Channels wrap through the uint8 cast (i 7 gives (7,3,125)), but red
      // equals i, so every colour stays distinct.
      const int i = (y * 32 + x) % (count + 1);  // 0 is black, 1..count colours
      return i == 0 ? art::kBlack
                    : art::Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 37),
                               static_cast<std::uint8_t>(i * 91)};
    });
    // The round trip through encode_bmp8 and the test's reader checks the written file, and not
    // only the indices held in memory.
    const DecodedBmp decoded = decode_bmp(art::encode_bmp8(art::quantise(*canvas)));
    EXPECT_EQ(decoded.pixels, canvas->pixels());
  }
}

// Two full ramps (a grey one and a blue one, 510 colours) must share 255
// entries with no visible banding: at most a couple of levels off.
TEST(Palette, SmoothGradientsStayClose) {
  const auto canvas = paint(256, 64, [](int x, int y) {
    const auto v = static_cast<std::uint8_t>(x);
    return y < 32 ? art::Rgb{v, v, v} : art::Rgb{0, static_cast<std::uint8_t>(x / 2), v};
  });
  const DecodedBmp decoded = decode_bmp(art::encode_bmp8(art::quantise(*canvas)));
  const std::vector<art::Rgb> original = canvas->pixels();
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    // The error of a pixel is its worst channel. worst bounds any single pixel and total bounds
    // the average, so one large error cannot hide behind many exact pixels.
    const int e = std::max({std::abs(original[i].r - decoded.pixels[i].r),
                            std::abs(original[i].g - decoded.pixels[i].g),
                            std::abs(original[i].b - decoded.pixels[i].b)});
    worst = std::max(worst, e);
    total += e;
  }
  EXPECT_LE(worst, 2);
  EXPECT_LT(total / original.size(), 1.0);
}

TEST(Palette, AntialiasedEdgesOnBlackNeverBecomeTransparent) {
  art::Canvas canvas(80, 80);
  // The fill ends at a dark 30 and its rim is antialiased onto black, which yields very dark
  // blended pixels.
  art::fill_disc(canvas, {40, 40}, 30, art::radial(art::grey(250), art::grey(30)));
  // A thin, dark tick (width 0.3, grey 20) adds more near-black pixels that must not become index
  // 0.
  art::tick(canvas, {40, 40}, 33, 5, 38, {0.3, art::grey(20)});
  const art::IndexedImage image = art::quantise(canvas);
  const std::vector<art::Rgb> pixels = canvas.pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The rule is checked on the indices themselves: transparency is index 0 and nothing else.
    ASSERT_EQ(image.indices[i] == 0, pixels[i] == art::kBlack) << "pixel " << i;
  }
}

}  // namespace
