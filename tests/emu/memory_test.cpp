// The machine's memory as the host sees it: images, the arena, and
// accesses that miss.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/emu/machine.h"
#include "tests/emu/test_code.h"

namespace {

using gh::EmuFault;
using gh::Machine;

constexpr uint32_t kImage = 0x10000000;
constexpr uint32_t kUnmapped = 0x50000000;

TEST(MemoryTest, MapsImagesPageAlignedAndRejectsOverlaps) {
  Machine machine;
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  machine.map_image(kImage + 0x10, bytes, 0x2000);
  EXPECT_EQ(machine.read_u32(kImage + 0x10), 0x04030201u);
  EXPECT_EQ(machine.read_u32(kImage + 0x14), 5u);  // rest zero
  EXPECT_TRUE(machine.is_mapped(kImage, 0x3000));  // rounded to pages
  EXPECT_FALSE(machine.is_mapped(kImage, 0x3001));

  const uint32_t overlapping[] = {kImage + 0x2000, kImage - 0x800,
                                  machine.alloc(4)};
  for (uint32_t at : overlapping)
    EXPECT_THROW(machine.map_image(at, bytes, 0x1000), EmuFault) << at;
  EXPECT_THROW(machine.map_image(kUnmapped, bytes, 4), EmuFault);  // too big
  EXPECT_THROW(machine.map_image(0xFFFFF000, bytes, 0x2000), EmuFault);
}

TEST(MemoryTest, ReadsAndWritesAcrossAdjacentRegions) {
  Machine machine;
  machine.map_image(kImage, {}, 0x1000);
  machine.map_image(kImage + 0x1000, {}, 0x1000);
  machine.write_f64(kImage + 0xFFC, -2.5);
  EXPECT_EQ(machine.read_f64(kImage + 0xFFC), -2.5);
  machine.write_u32(kImage + 0x10, 0xFFFFFFFE);
  EXPECT_EQ(machine.read_i32(kImage + 0x10), -2);
  const float f = 0.75f;
  machine.write(kImage + 0x20, &f, sizeof f);
  EXPECT_EQ(machine.read_f32(kImage + 0x20), 0.75f);

  const uint32_t misses[] = {kUnmapped, kImage + 0x1FFE, 0};
  for (uint32_t at : misses) {
    EXPECT_FALSE(machine.is_mapped(at, 4));
    EXPECT_THROW(machine.read_u32(at), EmuFault);
    EXPECT_THROW(machine.write_u32(at, 1), EmuFault);
  }
}

TEST(MemoryTest, ReadsBoundedStrings) {
  Machine machine;
  const char text[] = "N1 ENG 1";
  const std::vector<uint8_t> bytes(text, text + sizeof text);
  machine.map_image(kImage, bytes, 0x1000);
  machine.write(kImage + 0xFFC, "ABCD", 4);  // runs into unmapped memory
  EXPECT_EQ(machine.read_cstring(kImage), "N1 ENG 1");
  EXPECT_EQ(machine.read_cstring(kImage, 2), "N1");
  EXPECT_EQ(machine.read_cstring(kImage + 0xFFC, 4), "ABCD");
  EXPECT_THROW(machine.read_cstring(kImage + 0xFFC), EmuFault);
}

TEST(MemoryTest, AllocatesZeroedAlignedArenaMemory) {
  gh::MachineLimits limits;
  limits.arena_size = 0x10000;
  Machine machine(limits);
  struct Case {
    uint32_t size, alignment;
  } cases[] = {{3, 1}, {5, 8}, {16, 16}, {1, 4096}, {100, 4}};
  uint32_t previous_end = 0;
  for (const Case& c : cases) {
    const uint32_t at = machine.alloc(c.size, c.alignment);
    EXPECT_EQ(at % c.alignment, 0u);
    EXPECT_GE(at, previous_end);
    std::vector<uint8_t> bytes(c.size, 0xAA);
    machine.read(at, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<uint8_t>(c.size, 0));
    machine.write(at, std::vector<uint8_t>(c.size, 0xFF).data(), c.size);
    previous_end = at + c.size;
  }
  EXPECT_THROW(machine.alloc(0x10000), EmuFault);
  EXPECT_THROW(machine.alloc(4, 3), std::invalid_argument);
}

// holds() compares in place, across pages and regions, and says false for a
// difference anywhere or a byte that is not mapped.
TEST(MemoryTest, HoldsComparesInPlaceAcrossPages) {
  Machine machine;
  std::vector<uint8_t> bytes(0x2000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  machine.map_image(0x10000000, bytes, 0x2000);
  machine.map_image(0x10002000, {}, 0x1000);
  std::vector<uint8_t> across(bytes.begin() + 0xFF0, bytes.end());
  across.resize(across.size() + 16, 0);  // into the next region's zeros
  struct Case {
    uint32_t address;
    std::vector<uint8_t> expected;
    bool holds;
  } cases[] = {
      {0x10000000, bytes, true},
      {0x10000FF0, across, true},
      {0x10000000, {}, true},
      {0x10001FFF, {uint8_t(0x1FFF * 7)}, true},
      {0x10001FFF, {uint8_t(0x1FFF * 7 + 1)}, false},
      {0x10002FF0, std::vector<uint8_t>(32, 0), false},  // runs off the map
      {kUnmapped, {0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(machine.holds(c.address, c.expected), c.holds) << std::hex << c.address;
}

// unchanged_by copies a page only when something first writes to it, so it
// must see every kind of store: module code's plain, unaligned, locked and
// string stores (also one that starts just below the range and reaches
// into it), and the host's writes; equal bytes written back are no change.
TEST(MemoryTest, UnchangedBySeesEveryWriteIntoTheRange) {
  Machine machine;
  emu_test::TestCode code(machine, "calls");
  constexpr uint32_t kData = 0x20000000, kOther = 0x20010000;
  std::vector<uint8_t> pattern(0x4000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 13 + 1);
  machine.map_image(kData, pattern, 0x4000);
  machine.map_image(kOther, {}, 0x1000);
  // Watched: the middle two of the four pages.
  constexpr uint32_t kBegin = kData + 0x1000, kSize = 0x2000;
  auto store = [&](uint32_t at, uint32_t value) {
    machine.call(code["store_dword"], {at, value}, "store_dword");
  };
  const uint32_t kept = machine.read_u32(kBegin + 0x1234);

  struct Case {
    const char* what;
    std::function<void()> work;
    bool unchanged;
  } cases[] = {
      {"nothing written", [] {}, true},
      {"the last byte of the second page",
       [&] { machine.call(code["fill_bytes"], {kBegin + 0x1FFF, 1, 0x90}, "fill_bytes"); }, false},
      {"equal bytes written back", [&] { store(kBegin + 0x1234, kept); }, true},
      {"changed, then changed back",
       [&] { store(kBegin + 0x1234, ~kept); store(kBegin + 0x1234, kept); }, true},
      {"outside the range", [&] { store(kOther, 7); store(kData + 0x10, 7); }, true},
      {"unaligned, from below into the range", [&] { store(kBegin - 2, 0); }, false},
      {"a locked add of 1", [&] { machine.call(code["locked_add"], {kBegin + 8, 1}, "locked_add"); }, false},
      {"a locked add of 0", [&] { machine.call(code["locked_add"], {kBegin + 8, 0}, "locked_add"); }, true},
      {"rep stosb over the range's end",
       [&] { machine.call(code["fill_bytes"], {kBegin + kSize - 16, 32, 0xEE}, "fill_bytes"); }, false},
      {"host write", [&] { machine.write_u32(kBegin + 0x40, 1); }, false},
      {"host write for the module, equal bytes",
       [&] {
         const uint32_t v = machine.read_u32(kBegin + 0x80);
         machine.write_as_module(kBegin + 0x80, &v, 4);
       },
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine.unchanged_by(kBegin, kSize, c.work), c.unchanged) << c.what;
    // Outside a watch nothing is kept: a later write is not this case's.
    store(kBegin + 0x100, 0x5A5A5A5A);
  }

  // A watch ends however its work ends; watches do not nest.
  EXPECT_THROW(machine.unchanged_by(kBegin, kSize,
                                    [&] { store(kUnmapped, 1); }),
               EmuFault);
  EXPECT_THROW(machine.unchanged_by(kBegin, kSize,
                                    [&] { machine.unchanged_by(kBegin, kSize, [] {}); }),
               std::logic_error);
  EXPECT_FALSE(machine.unchanged_by(kBegin, kSize, [&] { store(kBegin, 1); }));
}

// Mappings of image files in this process.
int image_file_mappings() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);)
    count += line.find("memfd:gauge module image") != std::string::npos;
  return count;
}

// Two machines map one module's image bytes (as two placements do): each
// sees the bytes, and what one machine's module code or host writes stays
// in that machine, whichever page it lands on. The bytes themselves never
// change. A size or address the file cannot serve is copied instead, with
// the same result.
TEST(MemoryTest, MachinesMappingOneImageKeepTheirWritesApart) {
  // Page 0: `mov dword [kImage + 0x1004], 0x11223344; ret`; page 1: data.
  std::vector<uint8_t> bytes(0x1000 + 8, 0);
  const uint8_t code[] = {0xC7, 0x05, 0x04, 0x10, 0x00, 0x10,
                          0x44, 0x33, 0x22, 0x11, 0xC3};
  std::copy(std::begin(code), std::end(code), bytes.begin());
  bytes[0x1000] = 0xAB;
  bytes[0x1004] = 0xCD;
  const gh::ImageBytes image(bytes);

  struct Case {
    uint32_t size;  // the image's size: 0x2000 maps the file, 0x3000 copies
    int file_mappings;
  };
  for (const Case c : {Case{0x2000, 2}, Case{0x3000, 0}}) {
    SCOPED_TRACE(c.size);
    Machine writer, reader;
    for (Machine* m : {&writer, &reader}) {
      m->map_shared_image(kImage, image, c.size);
      m->protect_image(kImage, 0x1000, false, true);
      EXPECT_EQ(m->read_u32(kImage + 0x1000), 0xABu);
      EXPECT_EQ(m->read_u32(kImage + 0x1004), 0xCDu);
      EXPECT_EQ(m->read_u32(kImage + 0x1008), 0u);  // zero after the bytes
    }
    EXPECT_EQ(image_file_mappings(), c.file_mappings);
    writer.call(kImage, {}, "store");
    writer.write_u32(kImage + 0x1000, 7);
    writer.write_u32(kImage + 0x10, 9);  // the host may write any page
    EXPECT_EQ(writer.read_u32(kImage + 0x1004), 0x11223344u);
    EXPECT_EQ(writer.read_u32(kImage + 0x1000), 7u);
    EXPECT_EQ(reader.read_u32(kImage + 0x1004), 0xCDu);
    EXPECT_EQ(reader.read_u32(kImage + 0x1000), 0xABu);
    EXPECT_EQ(reader.read_u32(kImage + 0x10), 0u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.data()));
  }
}

}  // namespace
