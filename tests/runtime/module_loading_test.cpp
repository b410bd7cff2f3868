// Modules the host must refuse: each gives one line naming the file and
// what is wrong, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/runtime/fixture_modules.h"
#include "tests/support/module_catalogue.h"
#include "tests/support/module_files.h"
#include "tests/support/plot_lookup.h"
#include "host/pe/pe_image.h"
#include "framework/record_layout.h"

namespace gh {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the bytes under the test temp directory and returns the full path, which the refusal
// messages must quote. The stream is a temporary, so the file is flushed and closed at the end of
// the statement, before any load reads it.
std::string write_file(const std::string& name, const Bytes& bytes) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A copy of the clock module with its bytes at one virtual address changed.
class ClockCopy {
 public:
  // Members initialise in declaration order, bytes_ before pe_, so the parse sees the file already
  // read. The parsed section table is never updated, so the damage must not move sections.
  ClockCopy() : bytes_(gauge_test::module_file_bytes(gauge_test::clock_file)),
                pe_(PeImage::parse(bytes_)) {}

  // The name must be an export of the clock: the find_export result is dereferenced without a
  // check.
  uint32_t export_rva(const char* name) const { return pe_.find_export(name)->rva; }
  // Reads four bytes in host byte order with memcpy, so the address needs no alignment.
  uint32_t u32_at_rva(uint32_t rva) const {
    uint32_t v;
    std::memcpy(&v, &bytes_[file_offset(rva)], 4);
    return v;
  }
  void set_u32_at_rva(uint32_t rva, uint32_t v) { std::memcpy(&bytes_[file_offset(rva)], &v, 4); }
  uint32_t image_base() const { return pe_.image_base; }
  Bytes& bytes() { return bytes_; }

 private:
  // Finds the section whose file data holds all four bytes, then adds the distance into it. For
  // example, a section at virtual 0x1000 with raw offset 0x400 maps rva 0x1010 to 0x410. With no
  // such section it fails the test and returns 0.
  size_t file_offset(uint32_t rva) const {
    for (const PeSection& s : pe_.sections)
      if (rva >= s.virtual_address && rva + 4 <= s.virtual_address + s.raw_size)
        return s.raw_offset + (rva - s.virtual_address);
    ADD_FAILURE() << "rva " << rva << " has no file bytes";
    return 0;
  }
  Bytes bytes_;
  PeImage pe_;
};

TEST(ModuleLoading, BrokenModulesAreRefusedInOneLine) {
  namespace L = layout;
  struct Case {
    const char* name;
    std::function<void(ClockCopy&)> damage;
    const char* message;
  };
  // The truncated case expects an empty fragment, which every message contains. For it, only the
  // path and the single line are checked.
  const std::vector<Case> cases = {
      {"truncated", [](ClockCopy& c) { c.bytes().resize(200); }, ""},
      {"wrong module id",
       [](ClockCopy& c) { c.set_u32_at_rva(c.export_rva("Linkage") + L::linkage::module_id, 0x14); },
       "module_id is 0x14"},
      {"no gauge",
       [](ClockCopy& c) { c.set_u32_at_rva(c.export_rva("Linkage") + L::linkage::gauges, 0); },
       "lists no gauge"},
      {"unknown header version",
       [](ClockCopy& c) {
         // The gauges field holds an absolute address, so taking away the image base gives the rva
         // of the first gauge header.
         uint32_t header = c.u32_at_rva(c.export_rva("Linkage") + L::linkage::gauges);
         c.set_u32_at_rva(header - c.image_base() + L::gauge_header::header_version, 700);
       },
       "version 700"},
      {"no services entry",
       [](ClockCopy& c) { c.set_u32_at_rva(c.export_rva("ImportTable") + L::import_entry::import_id, 0x0E); },
       "no services entry 0x0F"},
  };
  for (const Case& c : cases) {
    ClockCopy copy;
    c.damage(copy);
    // Each case gets its own file, named after its index in cases, for example damaged_2.gau.
    std::string path = write_file(std::string("damaged_") + std::to_string(&c - &cases[0]) + ".gau",
                                  copy.bytes());
    HostEnvironment env;
    try {
      GaugeInstance::load(path, env);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const LoadError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
      // Refusals must fit one line: the message may not contain a newline.
      EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
    }
  }
}

TEST(ModuleLoading, ImportTheHostLacksIsRefused) {
  HostEnvironment env;
  try {
    GaugeInstance::load(test::test_module("ForeignImport.gau"), env);
    FAIL() << "loaded a module importing sprintf";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("sprintf, which the host does not provide"),
              std::string::npos) << e.what();
  }
}

TEST(ModuleLoading, ServicesTableGoesOnlyIntoEntry0x0F) {
  namespace L = layout;
  HostEnvironment env;
  auto clock = GaugeInstance::load(gauge_test::module_path(gauge_test::clock_file), env);
  ClockCopy copy;
  // ClockCopy serves only to find the ImportTable export. Adding the loaded module base turns that
  // rva into an address in the running machine.
  uint32_t table = clock->module_base() + copy.export_rva("ImportTable");
  Machine& m = clock->machine();
  EXPECT_EQ(m.read_u32(table + L::import_entry::import_id), L::import_entry::services_id);
  uint32_t services = m.read_u32(table + L::import_entry::import_table);
  EXPECT_NE(services, 0u);
  // The second entry, one entry size further on, must get no table: only the services entry is
  // filled.
  EXPECT_EQ(m.read_u32(table + L::import_entry::size + L::import_entry::import_table), 0u);
  // The slots the modules use are traps; calling any other slot faults.
  EXPECT_NE(m.read_u32(services + 4 * L::slot::lookup_var), 0u);
  // Slots are four bytes each. Slot 30 is not a trap, so calling it must throw EmuFault.
  EXPECT_THROW(m.call(m.read_u32(services + 4 * 30), {}, "slot 30"), EmuFault);
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

TEST(ModuleLoading, ModuleAtAnUnusableBaseIsRelocated) {
  HostEnvironment env;
  // The readout below is expected to show 42 as 00042.
  env.set_var(901, 42);
  auto g = GaugeInstance::load(test::test_module("BadModuleLowBase.gau"), env);
  EXPECT_EQ(g->module_base(), 0x10000000u);
  ASSERT_TRUE(g->install() && g->frame()) << g->fault_message();
  const ElementState* readout = gauge_test::find_kind(*g, ElementKind::string);
  ASSERT_NE(readout, nullptr);
  // The element's address lies in the high region the module was moved to, so its pointers were
  // relocated.
  EXPECT_EQ(readout->address & 0xF0000000u, 0x10000000u);
  EXPECT_EQ(std::get<StringState>(readout->detail).text, "00042");
}

}  // namespace
}  // namespace gh
