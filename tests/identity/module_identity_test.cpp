// What the host learns from each shipped module before it runs it, checked
// once for every module of the module catalogue: the gauge its header
// names, the versions, the width, the Linkage record, and exactly the
// bitmaps it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/support/module_catalogue.h"
#include "host/pe/dib.h"
#include "host/pe/pe_image.h"
#include "tests/support/running_gauge.h"

namespace gauge_test {
namespace {

class ModuleIdentity : public testing::TestWithParam<ModuleFacts> {};

TEST_P(ModuleIdentity, HeaderNamesTheGaugeWithItsVersionsAndWidth) {
  const ModuleFacts& want = GetParam();
  RunningGauge g(want.file, Stage::loaded);
  const gh::GaugeInfo& info = g.gauge->info();
  EXPECT_EQ(info.name, want.gauge_name);
  EXPECT_EQ(info.module_file, want.file);
  EXPECT_EQ(info.header_version, want.header_version);
  EXPECT_EQ(info.module_version, want.module_version);
  EXPECT_EQ(info.size_x_mm, want.size_x_mm);
}

TEST_P(ModuleIdentity, LinkageListsTheOneGaugeAndItsRoutines) {
  const ModuleFacts& want = GetParam();
  RunningGauge g(want.file, Stage::loaded);
  const uint32_t linkage = g.export_address("Linkage");
  EXPECT_EQ(g.u32(linkage + layout::linkage::module_id), layout::linkage::expected_module_id);
  EXPECT_EQ(g.u32(linkage + layout::linkage::module_version), want.module_version);
  EXPECT_EQ(g.u32(linkage + layout::linkage::gauges), g.header());
  EXPECT_EQ(g.u32(linkage + layout::linkage::gauges + 4), 0u);
  EXPECT_NE(g.u32(linkage + layout::linkage::module_init), 0u);
  EXPECT_NE(g.u32(linkage + layout::linkage::module_deinit), 0u);
}

TEST_P(ModuleIdentity, HoldsExactlyItsBitmaps) {
  const ModuleFacts& want = GetParam();
  const gh::PeImage pe = gh::load_pe_file(module_path(want.file));
  std::set<uint32_t> held, listed;
  for (const gh::PeResource& r : pe.resources)
    if (r.type == 2) held.insert(r.id);
  for (const BitmapFacts& b : want.bitmaps) {
    listed.insert(b.id);
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << b.id);
    const gh::PeResource* r = pe.find_bitmap(b.id);
    ASSERT_NE(r, nullptr);
    const gh::Image image = gh::decode_dib(pe.resource_bytes(*r));
    EXPECT_EQ(image.width, b.width);
    EXPECT_EQ(image.height, b.height);
    EXPECT_EQ(image.bits_per_pixel, b.bits_per_pixel);
  }
  EXPECT_EQ(held, listed);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ModuleIdentity, testing::ValuesIn(module_catalogue()),
                         [](const auto& p) { return test_name(p.param.file); });

// A module added to the build is added to the catalogue too.
TEST(ModuleCatalogue, ListsEveryBuiltModule) {
  std::vector<std::string> listed;
  for (const ModuleFacts& m : module_catalogue()) listed.emplace_back(m.file);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(built_module_files(), listed);
}

}  // namespace
}  // namespace gauge_test
