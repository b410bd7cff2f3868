// Each flight module carries exactly its listed bitmaps, at their sizes, 8
// bits per pixel, windows and masks (id + 3) included.
#include <map>
#include <string>

#include "pe/dib.h"
#include "pe/pe_image.h"
#include "running_gauge.h"

namespace flight_test {
namespace {

using namespace gauge_test;

// Compared member by member with the defaulted ==, so the maps in the final check compare width
// and height of every entry.
struct Size {
  int width, height;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Inventory {
  std::string_view file;
  std::map<uint32_t, Size> bitmaps;
};

class BitmapInventory : public ::testing::TestWithParam<Inventory> {};

TEST_P(BitmapInventory, ModuleHoldsExactlyItsBitmaps) {
  const gh::PeImage pe =
      gh::load_pe_file(module_path(GetParam().file));
  std::map<uint32_t, Size> found;
  for (const gh::PeResource& r : pe.resources) {
    // Only resources of type 2, the PE bitmap type, are decoded; all other resource types are
    // skipped.
    if (r.type != 2) continue;
    const gh::Image image = gh::decode_dib(pe.resource_bytes(r));
    EXPECT_EQ(image.bits_per_pixel, 8) << "bitmap 0x" << std::hex << r.id;
    // The map is keyed by id, so the final equality fails on any extra, missing or differently
    // sized bitmap.
    found[r.id] = {image.width, image.height};
  }
  EXPECT_EQ(found, GetParam().bitmaps);
}

// Lets googletest print a Size as "WxH" in failure messages instead of raw bytes.
void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }

const Inventory kInventories[] = {
    {airspeed_file,
     {{0x1000, {272, 271}}, {0x1010, {153, 23}}, {0x1011, {120, 9}}, {0x1012, {121, 17}},
      {0x1020, {25, 320}}, {0x1023, {25, 28}}, {0x1030, {25, 338}}, {0x1033, {24, 46}}}},
    {hsi_file,
     {{0x1000, {354, 351}}, {0x2000, {23, 23}}, {0x2100, {217, 177}}, {0x2200, {256, 256}},
      {0x2203, {256, 256}}, {0x2300, {256, 256}}, {0x2303, {257, 256}}, {0x2400, {40, 42}},
      {0x2500, {15, 19}}, {0x2600, {22, 98}}, {0x2700, {15, 24}}}},
    {turn_coordinator_file,
     {{0x1000, {302, 302}}, {0x2000, {302, 302}}, {0x3000, {134, 35}}, {0x4000, {30, 38}},
      {0x5000, {25, 33}}}},
    {glideslope_file, {{0x1000, {11, 49}}, {0x1100, {5, 5}}}},
};

// Each instance is named after its module file via test_name.
INSTANTIATE_TEST_SUITE_P(Flight, BitmapInventory, ::testing::ValuesIn(kInventories),
                         [](const auto& info) { return test_name(info.param.file); });

}  // namespace
}  // namespace flight_test
