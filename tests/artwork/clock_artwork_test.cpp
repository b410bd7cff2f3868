// artgen draws every bitmap the clock's resource script names, with the
// sizes and transparency the clock's element records rely on.
#include "artwork/art.h"
#include "tests/artwork/bmp_reader.h"
#include "instruments/flight/clock/clock_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <unistd.h>

namespace {

class ClockArtwork : public ::testing::Test {
 protected:
  // Runs artgen once for the whole suite into one shared temporary directory. A non-zero exit
  // fails the setup.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/clock_art_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::string command = std::string(ARTGEN_PATH) + " clock " + dir_.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // Resource id -> file name, as the module's resource script binds them.
  static std::map<unsigned, std::string> resource_files() {
    std::ifstream rc(CLOCK_RESOURCES);
    // Matches lines of the form 0x<hex id> BITMAP "file". A later line with the same id replaces
    // the earlier one.
    const std::regex line(R"(^\s*(0x[0-9A-Fa-f]+)\s+BITMAP\s+\"([^\"]+)\")");
    std::map<unsigned, std::string> files;
    for (std::string text; std::getline(rc, text);) {
      std::smatch m;
      if (std::regex_search(text, m, line)) files[std::stoul(m[1], nullptr, 16)] = m[2];
    }
    return files;
  }

  // Reads the resource script again on every call. at() throws if the script does not name the id.
  static DecodedBmp picture(unsigned id) { return read_bmp(dir_ / resource_files().at(id)); }

  static inline std::filesystem::path dir_;
};

// Pixels are stored row-major, top row first; at() checks bounds.
const art::Rgb& at(const DecodedBmp& d, int x, int y) { return d.pixels.at(y * d.width + x); }

namespace geo = clock_geometry;

TEST_F(ClockArtwork, EveryNamedBitmapExistsAsAnEightBitPictureOfItsSize) {
  const std::map<unsigned, std::pair<int, int>> sizes = {
      {0x1000, {geo::width, geo::height}},
      {0x2000, {geo::width, geo::height}},
      {0x3000, {geo::second_hand.width, geo::second_hand.height}},
      {0x4000, {geo::minute_hand.width, geo::minute_hand.height}},
      {0x5000, {geo::hour_hand.width, geo::hour_hand.height}}};
  const auto files = resource_files();
  // The equal counts, together with sizes.at throwing on any unknown id, mean the script names
  // exactly these five bitmaps.
  ASSERT_EQ(files.size(), sizes.size());
  for (const auto& [id, file] : files) {
    SCOPED_TRACE(file);
    const DecodedBmp d = read_bmp(dir_ / file);
    EXPECT_EQ(d.bits_per_pixel, 8);
    EXPECT_EQ(std::make_pair(d.width, d.height), sizes.at(id));
  }
}

TEST_F(ClockArtwork, CanvasIsAllPureBlack) {
  for (const art::Rgb& p : picture(0x1000).pixels) ASSERT_EQ(p, art::kBlack);
}

TEST_F(ClockArtwork, FaceIsARoundDialOnBlackWithACalmReadoutBox) {
  const DecodedBmp face = picture(0x2000);
  // All four corners must be black, so only the round dial shows.
  for (const auto& [x, y] : {std::pair{0, 0}, {geo::width - 1, 0}, {0, geo::height - 1},
                             {geo::width - 1, geo::height - 1}}) {
    EXPECT_EQ(at(face, x, y), art::kBlack);
  }
  EXPECT_NE(at(face, geo::pivot_x, geo::pivot_y), art::kBlack);  // the pivot is on the dial
  // The host writes white text into the readout box: keep it dark (but for
  // its 3-pixel bevel).
  for (int y = geo::readout_y + 3; y < geo::readout_y + geo::readout_height - 3; ++y)
    for (int x = geo::readout_x + 3; x < geo::readout_x + geo::readout_width - 3; ++x) {
      const art::Rgb& p = at(face, x, y);
      ASSERT_LT(std::max({p.r, p.g, p.b}), 40) << x << "," << y;
    }
}

TEST_F(ClockArtwork, HandsReachFromTheirHubsToTheRightEnd) {
  const std::pair<unsigned, geo::Hand> hands[] = {
      {0x3000, geo::second_hand}, {0x4000, geo::minute_hand}, {0x5000, geo::hour_hand}};
  for (const auto& [id, h] : hands) {
    SCOPED_TRACE(id);
    const DecodedBmp d = picture(id);
    EXPECT_NE(at(d, h.hub_x, h.hub_y), art::kBlack);
    // The pixel one column in from the right edge, on the hub row, must be non-black: that is
    // where the hand's tip sits. The far column's corners stay black.
    EXPECT_NE(at(d, d.width - 2, h.hub_y), art::kBlack);  // tip at the right end
    EXPECT_EQ(at(d, d.width - 1, 0), art::kBlack);          // pointer on black
    EXPECT_EQ(at(d, d.width - 1, d.height - 1), art::kBlack);
  }
}

TEST(Artgen, UnknownArtworkNameFailsWithoutWriting) {
  // stderr is discarded. The test checks only the exit status and that the output directory was
  // never created.
  const std::string command = std::string(ARTGEN_PATH) + " no_such_gauge /tmp/never_written_art 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists("/tmp/never_written_art"));
}

}  // namespace
