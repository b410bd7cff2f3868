// The binary contract of every built module, read from the file itself: a
// 32-bit GUI DLL for the old host loader, exporting only the two linkage
// records with their static content, importing only text formatting, with
// relocations, plain sections and bitmaps that decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/pe/dib.h"
#include "host/pe/pe_image.h"
#include "framework/record_layout.h"

namespace {

// PE header constants: 0x14c is the i386 machine type, 0x2000 the DLL bit of the characteristics,
// subsystem 2 the Windows GUI subsystem and resource type 2 the bitmap type.
constexpr uint16_t kI386 = 0x14c;
constexpr uint16_t kDllFlag = 0x2000;
constexpr uint16_t kWindowsGui = 2;
constexpr uint32_t kBitmapType = 2;

std::vector<std::string> built_modules() {
  std::vector<std::string> paths;
  std::error_code error;
  // The error_code overload turns a missing folder into an empty list instead of an exception
  // thrown while tests are registered; AtLeastOneModuleIsBuilt reports that case.
  for (const auto& entry :
       std::filesystem::directory_iterator(GAUGE_DIST_DIR, error)) {
    // Only the .gau extension counts, compared case-sensitively, so any other file in the folder
    // is skipped.
    if (entry.path().extension() == ".gau") paths.push_back(entry.path());
  }
  // Sorting gives the parameterised tests the same order and names on every run.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string lower(std::string text) {
  // Casting to unsigned char first keeps std::tolower defined for bytes above 127.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint32_t word_at(const gh::PeImage& pe, uint32_t rva) {
  // The sum is widened to 64 bits so an rva near 2^32 cannot wrap around and pass; an out-of-range
  // read records a failure and yields 0.
  if (uint64_t(rva) + 4 > pe.mapped.size()) {
    ADD_FAILURE() << "word at rva " << rva << " lies outside the image";
    return 0;
  }
  uint32_t value;
  // memcpy reads the four bytes from any offset without needing an aligned load.
  std::memcpy(&value, &pe.mapped[rva], 4);
  return value;
}

const gh::PeSection* section_named(const gh::PeImage& pe,
                                   const std::string& name) {
  for (const gh::PeSection& s : pe.sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

bool inside(const gh::PeSection& s, uint32_t rva) {
  // Half-open range: with virtual_address 0x1000 and virtual_size 0x200, 0x11FF is inside and
  // 0x1200 is not; the sum is 64-bit for the same reason as in word_at.
  return rva >= s.virtual_address &&
         uint64_t(rva) < uint64_t(s.virtual_address) + s.virtual_size;
}

class ModuleContract : public testing::TestWithParam<std::string> {
 protected:
  // Each parameter is one module path, and the file is parsed anew for every test.
  void SetUp() override { pe_ = gh::load_pe_file(GetParam()); }
  gh::PeImage pe_;
};

TEST_P(ModuleContract, IsA32BitGuiDllForTheOldLoader) {
  EXPECT_EQ(pe_.machine, kI386);
  // Only the DLL bit is tested; other characteristic bits may be set as well.
  EXPECT_TRUE(pe_.characteristics & kDllFlag);
  EXPECT_EQ(pe_.subsystem, kWindowsGui);
  // Subsystem and OS versions must both be exactly 4.0.
  EXPECT_EQ(pe_.major_subsystem_version, 4);
  EXPECT_EQ(pe_.minor_subsystem_version, 0);
  EXPECT_EQ(pe_.major_os_version, 4);
  EXPECT_EQ(pe_.minor_os_version, 0);
  EXPECT_FALSE(pe_.has_tls);
  // The host may load the module at any base.
  EXPECT_FALSE(pe_.relocations.empty());
}

TEST_P(ModuleContract, HoldsOnlyPlainSections) {
  const std::set<std::string> allowed = {".text",  ".data",  ".rdata",
                                         ".bss",   ".edata", ".idata",
                                         ".reloc", ".rsrc"};
  for (const gh::PeSection& s : pe_.sections) {
    EXPECT_TRUE(allowed.contains(s.name)) << "unexpected section " << s.name;
  }
  const gh::PeSection* text = section_named(pe_, ".text");
  ASSERT_NE(text, nullptr);
  // The entry point must lie within the virtual extent of .text.
  EXPECT_TRUE(inside(*text, pe_.entry_rva)) << "entry " << pe_.entry_rva;
}

TEST_P(ModuleContract, ExportsExactlyTheTwoLinkageRecords) {
  std::multiset<std::string> names;
  for (const gh::PeExport& e : pe_.exports) names.insert(e.name);
  // A multiset makes a repeated export name fail just as an extra or a missing one does.
  EXPECT_EQ(names, (std::multiset<std::string>{"ImportTable", "Linkage"}));
}

TEST_P(ModuleContract, ImportsOnlyTextFormatting) {
  const std::set<std::pair<std::string, std::string>> allowed = {
      {"msvcrt.dll", "_snprintf"}, {"user32.dll", "wsprintfA"}};
  for (const gh::PeImport& i : pe_.imports) {
    // DLL names are lowered because their case varies between files; function names must match
    // exactly.
    EXPECT_TRUE(allowed.contains({lower(i.dll), i.name}))
        << "unexpected import " << i.dll << "!" << i.name;
  }
}

TEST_P(ModuleContract, LinkageRecordsHoldTheirStaticContent) {
  namespace link = layout::linkage;
  namespace entry = layout::import_entry;
  const gh::PeExport* linkage = pe_.find_export("Linkage");
  const gh::PeExport* imports = pe_.find_export("ImportTable");
  ASSERT_NE(linkage, nullptr);
  ASSERT_NE(imports, nullptr);
  const uint32_t at = linkage->rva;
  EXPECT_EQ(word_at(pe_, at + link::module_id), link::expected_module_id);
  const gh::PeSection* text = section_named(pe_, ".text");
  ASSERT_NE(text, nullptr);
  for (uint32_t routine : {link::module_init, link::module_deinit}) {
    // The routine fields hold absolute addresses, so image_base is subtracted to get the rva that
    // inside() expects.
    EXPECT_TRUE(inside(*text, word_at(pe_, at + routine) - pe_.image_base))
        << "Linkage routine at offset " << routine << " is not in .text";
  }
  const uint32_t version = word_at(pe_, at + link::module_version);
  // 0 and version_800 are the only accepted versions.
  EXPECT_TRUE(version == 0 || version == link::version_800) << version;

  // gauges = {header, null}; the header pointer is an absolute address in
  // the image, so it must carry a relocation.
  const uint32_t header = word_at(pe_, at + link::gauges);
  EXPECT_GE(header, pe_.image_base);
  EXPECT_LT(uint64_t(header), uint64_t(pe_.image_base) + pe_.size_of_image);
  EXPECT_EQ(word_at(pe_, at + link::gauges + 4), 0u);
  const auto& fixups = pe_.relocations;
  // The field's own rva must appear in the relocation list, so the loader patches the header
  // pointer when the image is placed at another base.
  EXPECT_NE(std::find(fixups.begin(), fixups.end(), at + link::gauges),
            fixups.end());

  const uint32_t table = imports->rva;
  // The first import entry carries the services id with a zero table pointer; the entry after it,
  // entry::size bytes on, must have zero in both fields.
  EXPECT_EQ(word_at(pe_, table + entry::import_id), entry::services_id);
  EXPECT_EQ(word_at(pe_, table + entry::import_table), 0u);
  EXPECT_EQ(word_at(pe_, table + entry::size + entry::import_id), 0u);
  EXPECT_EQ(word_at(pe_, table + entry::size + entry::import_table), 0u);
}

TEST_P(ModuleContract, EveryBitmapDecodes) {
  int bitmaps = 0;
  for (const gh::PeResource& r : pe_.resources) {
    if (r.type != kBitmapType) continue;
    ++bitmaps;
    // Decode errors are caught per bitmap, so a bad one is reported by id and the rest are still
    // checked.
    try {
      const gh::Image image = gh::decode_dib(pe_.resource_bytes(r));
      EXPECT_GT(image.width, 0);
    } catch (const gh::PeError& e) {
      ADD_FAILURE() << "bitmap " << r.id << ": " << e.what();
    }
  }
  // A module holding no bitmap at all fails.
  EXPECT_GT(bitmaps, 0);
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  // stem() drops the folder and the .gau extension; any other non-alphanumeric character becomes
  // '_', since test names take only letters, digits and underscores: ".../Orvane_hsi.gau" stays
  // "Orvane_hsi".
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Built, ModuleContract,
                         testing::ValuesIn(built_modules()), test_name);
// Keeps an empty module folder from failing as an uninstantiated suite; the test below reports
// that case instead.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModuleContract);

TEST(ModuleContractSetup, AtLeastOneModuleIsBuilt) {
  // Names the searched folder so an empty build is easy to locate.
  EXPECT_FALSE(built_modules().empty()) << "no *.gau in " << GAUGE_DIST_DIR;
}

}  // namespace
