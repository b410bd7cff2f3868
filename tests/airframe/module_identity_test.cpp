// What the host learns from each airframe module before it runs it: its
// gauge header, its Linkage and its bitmap resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "running_gauge.h"
#include "pe/dib.h"

namespace airframe_test {
namespace {

using namespace gauge_test;

// One expected row per module: its file, and the name, versions and width that its gauge header
// should report.
struct Identity {
  const char* file;
  const char* gauge_name;
  uint32_t header_version;
  uint32_t module_version;
  uint32_t size_x_mm;
};

// The Trim row expects the gauge name to keep its ".gau" ending. Every row with header version 610
// also expects module version 0.
const Identity kIdentities[] = {
    {"Orvane.FlapDial.gau", "Orvane.FlapDial", 610, 0, 57},
    {"orvane_flaps.gau", "orvane_flaps", 800, 0x800, 100},
    {"orvane_speedbrake.gau", "orvane_speedbrake", 800, 0x800, 100},
    {"Orvane.Trim.gau", "Orvane.Trim.gau", 610, 0, 100},
    {"orvane_reverser.gau", "orvane_reverser", 610, 0, 100},
    {"orvane_stall.gau", "orvane_stall", 610, 0, 100},
};

// Lets gtest label each parameter by its file name instead of dumping the struct's bytes.
void PrintTo(const Identity& p, std::ostream* os) { *os << p.file; }

class ModuleIdentity : public testing::TestWithParam<Identity> {};

TEST_P(ModuleIdentity, HeaderAndLinkageNameTheOneGauge) {
  const Identity& want = GetParam();
  RunningGauge g(want.file, Stage::loaded);
  const gh::GaugeInfo& info = g.gauge->info();
  EXPECT_EQ(info.name, want.gauge_name);
  EXPECT_EQ(info.header_version, want.header_version);
  EXPECT_EQ(info.module_version, want.module_version);
  EXPECT_EQ(info.size_x_mm, want.size_x_mm);

  // The Linkage export holds the module id, its version, the gauge list and the init and deinit
  // routines.
  const uint32_t linkage = g.export_address("Linkage");
  EXPECT_EQ(g.u32(linkage + layout::linkage::module_id),
            layout::linkage::expected_module_id);
  EXPECT_EQ(g.u32(linkage + layout::linkage::module_version),
            want.module_version);
  // The gauge list's first entry must be this gauge's header address, and the word after it must
  // be zero. Together these say the module lists exactly one gauge.
  EXPECT_EQ(g.u32(linkage + layout::linkage::gauges), g.header());
  EXPECT_EQ(g.u32(linkage + layout::linkage::gauges + 4), 0u);
  EXPECT_NE(g.u32(linkage + layout::linkage::module_init), 0u);
  EXPECT_NE(g.u32(linkage + layout::linkage::module_deinit), 0u);
}

// test_name turns each file name into a valid test-name suffix.
INSTANTIATE_TEST_SUITE_P(Airframe, ModuleIdentity, testing::ValuesIn(kIdentities),
                         [](const auto& p) { return test_name(p.param.file); });

TEST(TrimLinkage, NamesOneRoutineAsInitAndDeinit) {
  RunningGauge g("Orvane.Trim.gau", Stage::loaded);
  const uint32_t linkage = g.export_address("Linkage");
  EXPECT_EQ(g.u32(linkage + layout::linkage::module_init),
            g.u32(linkage + layout::linkage::module_deinit));
}

struct Picture {
  uint32_t id;
  int width, height, bits_per_pixel;
};

struct ModulePictures {
  const char* file;
  // Must be complete: the test fails if the module holds any bitmap that is not listed here.
  std::vector<Picture> pictures;  // every bitmap the module holds
};

const ModulePictures kPictures[] = {
    {"Orvane.FlapDial.gau",
     {{0x1000, 302, 302, 8}, {0x2000, 302, 302, 8}, {0x3000, 112, 25, 8}}},
    {"orvane_flaps.gau", {{0x100, 101, 220, 8}, {0x1100, 90, 106, 24}}},
    {"orvane_speedbrake.gau", {{0x100, 53, 100, 24}, {0x1100, 51, 53, 8}}},
    {"Orvane.Trim.gau", {{100, 62, 317, 8}, {103, 62, 167, 8}}},
    {"orvane_reverser.gau",
     {{0x1000, 110, 49, 8}, {0x2000, 110, 49, 8}, {0x2003, 110, 49, 8}}},
    {"orvane_stall.gau",
     {{0x1000, 58, 45, 8}, {0x2000, 58, 45, 8}, {0x2003, 58, 45, 8}}},
};

void PrintTo(const ModulePictures& p, std::ostream* os) { *os << p.file; }

class BitmapResources : public testing::TestWithParam<ModulePictures> {};

TEST_P(BitmapResources, IdsSizesAndDepthsAsListed) {
  const ModulePictures& want = GetParam();
  const gh::PeImage pe = gh::load_pe_file(module_path(want.file));
  std::set<uint32_t> held, listed;
  // Collects every resource of type 2 (the PE bitmap type), so extra bitmaps can be caught by the
  // set comparison at the end.
  for (const gh::PeResource& r : pe.resources)
    if (r.type == 2) held.insert(r.id);
  for (const Picture& p : want.pictures) {
    listed.insert(p.id);
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << p.id);
    const gh::PeResource* r = pe.find_bitmap(p.id);
    // ASSERT ends the whole test at the first missing bitmap, before the set comparison runs.
    ASSERT_NE(r, nullptr);
    // decode_dib reads the resource's raw bytes, so width, height and depth come from the picture
    // itself.
    const gh::Image image = gh::decode_dib(pe.resource_bytes(*r));
    EXPECT_EQ(image.width, p.width);
    EXPECT_EQ(image.height, p.height);
    EXPECT_EQ(image.bits_per_pixel, p.bits_per_pixel);
  }
  // Catches a bitmap the module holds that the table leaves out, even when every listed one
  // decodes correctly.
  EXPECT_EQ(held, listed);
}

INSTANTIATE_TEST_SUITE_P(Airframe, BitmapResources, testing::ValuesIn(kPictures),
                         [](const auto& p) { return test_name(p.param.file); });

}  // namespace
}  // namespace airframe_test
