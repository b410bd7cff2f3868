// BMP files: headers, padding, bottom-up rows and depth, read back by an
// independent reader.
#include "artwork/art.h"
#include "tests/artwork/bmp_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

struct Size {
  int w, h;
};
// Includes 1x1, and widths 1, 3, 5, 155 and 306, whose rows need padding at both 8 and 24 bits.
const Size kSizes[] = {{1, 1}, {3, 2}, {5, 7}, {155, 15}, {306, 302}};

// A picture of `colours` different colours (none pure black) along each row
// and column, so row order and padding errors show.
void fill_pattern(art::Canvas& c, int colours) {
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      // Neighbouring pixels get different colour indices, so a shifted or flipped row changes the
      // decoded pixels.
      const int i = (x * 31 + y * 17) % colours;
      c.set_pixel(x, y, {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(255 - i % 256),
                         static_cast<std::uint8_t>(i / 256 * 40)});
    }
  }
}

TEST(BmpWriter, EightBitRoundTripKeepsSizeDepthAndPixels) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    art::Canvas c(s.w, s.h);
    fill_pattern(c, 200);
    // 200 colours fit within a 256-entry palette, so quantising must keep every pixel exact. The
    // writer puts black in palette entry 0.
    const DecodedBmp d = decode_bmp(art::encode_bmp8(art::quantise(c)));
    EXPECT_EQ(d.width, s.w);
    EXPECT_EQ(d.height, s.h);
    EXPECT_EQ(d.bits_per_pixel, 8);
    EXPECT_EQ(d.palette.size(), 256u);
    EXPECT_EQ(d.palette[0], art::kBlack);
    EXPECT_EQ(d.pixels, c.pixels());
  }
}

TEST(BmpWriter, TwentyFourBitRoundTripIsExact) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    art::Canvas c(s.w, s.h);
    // 1536 colours are more than a palette holds, so only the 24-bit path can return them exactly.
    fill_pattern(c, 1536);
    const DecodedBmp d = decode_bmp(art::encode_bmp24(c));
    EXPECT_EQ(d.width, s.w);
    EXPECT_EQ(d.height, s.h);
    EXPECT_EQ(d.bits_per_pixel, 24);
    EXPECT_EQ(d.pixels, c.pixels());
  }
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/artwork_test_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then names the new directory. TearDown
    // deletes it.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(OutputFiles, SaveWritesCompleteFilesOfTheAskedDepth) {
  art::Canvas c(20, 10);
  fill_pattern(c, 1536);
  const art::Output out(dir_);
  out.save_8bit(c, "eight.bmp");
  out.save_24bit(c, "twenty_four.bmp");
  EXPECT_EQ(read_bmp(dir_ / "eight.bmp").bits_per_pixel, 8);
  const DecodedBmp d = read_bmp(dir_ / "twenty_four.bmp");
  EXPECT_EQ(d.bits_per_pixel, 24);
  EXPECT_EQ(d.pixels, c.pixels());
}

TEST_F(OutputFiles, UnwritablePlaceIsReportedAsAnError) {
  // The folder's parents do not exist, so the save must throw instead of silently writing nothing.
  const art::Output out(dir_ / "missing" / "folder");
  EXPECT_THROW(out.save_8bit(art::Canvas(4, 4), "x.bmp"), std::runtime_error);
}

}  // namespace
