// The PE reader on synthetic files: a valid file is read completely, and
// every kind of damage gives PeError with a message naming the damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "host/pe/dib.h"
#include "host/pe/pe_image.h"
#include "tests/pe/test_pe_builder.h"

namespace {

using namespace pe_test;

TEST(PeReader, ReadsEveryPartOfAValidFile) {
  const PeSpec spec = typical_spec();
  const BuiltPe built = build_pe(spec);
  const gh::PeImage pe = gh::PeImage::parse(built.bytes);

  EXPECT_EQ(pe.machine, 0x14c);
  EXPECT_EQ(pe.image_base, built.image_base);
  EXPECT_EQ(pe.entry_rva, built.text_rva);
  // The mapped image is laid out as in memory, so its length must equal the declared size of
  // image.
  EXPECT_EQ(pe.mapped.size(), pe.size_of_image);
  ASSERT_EQ(pe.sections.size(), built.section_header.size());
  for (const gh::PeSection& s : pe.sections) {
    // Section names are checked against the builder's map of section header offsets, which holds
    // exactly the names it wrote.
    EXPECT_TRUE(built.section_header.contains(s.name)) << s.name;
  }
  EXPECT_EQ(pe.relocations, built.relocations);

  ASSERT_EQ(pe.exports.size(), spec.exports.size());
  for (const auto& [name, rva] : built.export_rvas) {
    const gh::PeExport* e = pe.find_export(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->rva, rva);
  }
  EXPECT_EQ(pe.find_export("Missing"), nullptr);

  ASSERT_EQ(pe.imports.size(), spec.imports.size());
  for (size_t i = 0; i < spec.imports.size(); ++i) {
    EXPECT_EQ(pe.imports[i].dll, spec.imports[i].first);
    EXPECT_EQ(pe.imports[i].name, spec.imports[i].second);
    EXPECT_EQ(pe.imports[i].iat_rva, built.import_slots[i]);
  }

  ASSERT_EQ(pe.resources.size(), spec.bitmaps.size());
  for (const auto& [id, dib] : spec.bitmaps) {
    const gh::PeResource* r = pe.find_bitmap(id);
    ASSERT_NE(r, nullptr) << id;
    // 0x409 is the only language id the builder writes.
    EXPECT_EQ(r->language, 0x409u);
    const auto bytes = pe.resource_bytes(*r);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), dib);
  }
  EXPECT_EQ(pe.find_bitmap(0x4242), nullptr);
}

TEST(PeReader, RelocateMovesEveryAbsolutePointer) {
  const BuiltPe built = build_pe(typical_spec());
  gh::PeImage pe = gh::PeImage::parse(built.bytes);
  // Relocates repeatedly from whatever base the previous pass left, ending back at the built base;
  // each pass expects new_base plus the target RVA, so relocate must apply the difference from the
  // current image_base.
  for (uint32_t new_base : {0x00400000u, 0x7fff0000u, built.image_base}) {
    pe.relocate(new_base);
    EXPECT_EQ(pe.image_base, new_base);
    for (size_t i = 0; i < built.relocations.size(); ++i) {
      EXPECT_EQ(get_u32(pe.mapped, built.relocations[i]),
                new_base + built.pointer_targets[i]);
    }
  }
}

// Copies of a parse share its bytes; relocating one copy changes only that
// copy's bytes (placements of one module load from one parse).
TEST(PeReader, CopiesShareBytesUntilOneIsRelocated) {
  const BuiltPe built = build_pe(typical_spec());
  const gh::PeImage original = gh::PeImage::parse(built.bytes);
  // A copy taken before any relocation, to show later that relocating another copy left these
  // bytes unchanged.
  const std::vector<uint8_t> bytes_before = original.mapped;
  gh::PeImage kept = original, moved = original;
  EXPECT_TRUE(kept.mapped.shares_with(original.mapped));
  moved.relocate(0x00400000u);
  EXPECT_FALSE(moved.mapped.shares_with(original.mapped));
  EXPECT_TRUE(kept.mapped.shares_with(original.mapped));
  // Compares as plain byte vectors through the mapped type's conversion.
  EXPECT_EQ(static_cast<const std::vector<uint8_t>&>(original.mapped), bytes_before);
  EXPECT_EQ(original.image_base, built.image_base);
  for (size_t i = 0; i < built.relocations.size(); ++i) {
    EXPECT_EQ(get_u32(original.mapped, built.relocations[i]),
              built.image_base + built.pointer_targets[i]);
    EXPECT_EQ(get_u32(moved.mapped, built.relocations[i]),
              0x00400000u + built.pointer_targets[i]);
  }
}

// ---- damaged files ----

struct Damage {
  // Also the test's parameter name, so it must consist only of letters, digits and underscores.
  const char* name;
  // Edits the builder's output in place; the offsets it uses come from the BuiltPe fields.
  std::function<void(BuiltPe&)> apply;
  const char* message;  // a fragment the error line must contain
};

void set_u32(BuiltPe& pe, size_t at, uint32_t v) { put_u32(pe.bytes, at, v); }
void set_u16(BuiltPe& pe, size_t at, uint16_t v) { put_u16(pe.bytes, at, v); }
// Returns the file offset of that section's 40-byte header; at() throws for a name the builder did
// not write.
size_t section(BuiltPe& pe, const char* name) {
  return pe.section_header.at(name);
}
// Each data directory entry is 8 bytes, the RVA and then the size; index 2 is resources and 5 is
// base relocations.
size_t directory(BuiltPe& pe, int index) {
  return pe.data_directories + 8 * size_t(index);
}

// Header offsets used here: file_header+2 section count, +16 optional header size; optional+16
// entry point, +32 section alignment, +56 size of image, +60 size of headers; section header +8
// virtual size, +12 RVA, +16 raw size, +20 raw offset.
const Damage kDamages[] = {
    {"Empty", [](BuiltPe& pe) { pe.bytes.clear(); },
     "DOS header runs past end of file"},
    {"TruncatedDosHeader", [](BuiltPe& pe) { pe.bytes.resize(30); },
     "DOS header runs past end of file"},
    {"BadMzMagic", [](BuiltPe& pe) { pe.bytes[0] = 'Z'; }, "MZ signature"},
    {"NtOffsetPastEnd",
     [](BuiltPe& pe) { set_u32(pe, 0x3c, 0xfffffff0u); },
     "PE signature runs past end of file"},
    {"BadPeSignature", [](BuiltPe& pe) { pe.bytes[pe.nt + 1] = 'X'; },
     "missing PE signature"},
    {"TruncatedOptionalHeader",
     [](BuiltPe& pe) { pe.bytes.resize(pe.optional + 50); },
     "optional header runs past end of file"},
    {"NotI386", [](BuiltPe& pe) { set_u16(pe, pe.file_header, 0x8664); },
     "machine 0x8664 is not i386"},
    {"Pe32Plus", [](BuiltPe& pe) { set_u16(pe, pe.optional, 0x20b); },
     "not PE32"},
    {"OptionalHeaderTooSmall",
     [](BuiltPe& pe) { set_u16(pe, pe.file_header + 16, 64); }, "too small"},
    {"DirectoriesPastOptionalHeader",
     [](BuiltPe& pe) { set_u16(pe, pe.file_header + 16, 100); },
     "data directories run past the optional header"},
    {"NoSections", [](BuiltPe& pe) { set_u16(pe, pe.file_header + 2, 0); },
     "section count 0"},
    {"HugeSectionCount",
     [](BuiltPe& pe) { set_u16(pe, pe.file_header + 2, 0xffff); },
     "section count 65535 is out of range"},
    {"SectionTablePastEnd",
     [](BuiltPe& pe) {
       // 90 headers of 40 bytes each start at 0x178 and need 3600 bytes, far past the 0x400 bytes
       // kept.
       set_u16(pe, pe.file_header + 2, 90);
       pe.bytes.resize(0x400);
     },
     "section table runs past end of file"},
    {"ZeroImageSize", [](BuiltPe& pe) { set_u32(pe, pe.optional + 56, 0); },
     "size of image"},
    {"AbsurdImageSize",
     [](BuiltPe& pe) { set_u32(pe, pe.optional + 56, 0x7fffffffu); },
     "size of image 0x7FFFFFFF is out of range"},
    {"HeadersLargerThanFile",
     [](BuiltPe& pe) { set_u32(pe, pe.optional + 60, 0x100000); },
     "size of headers"},
    {"AlignmentNotPowerOfTwo",
     [](BuiltPe& pe) { set_u32(pe, pe.optional + 32, 0x1800); },
     "not a power of two"},
    {"EntryOutsideImage",
     [](BuiltPe& pe) { set_u32(pe, pe.optional + 16, 0x00ffffffu); },
     "entry point 0xFFFFFF lies outside the image"},
    {"SectionRawDataPastEnd",
     [](BuiltPe& pe) {
       // Raw data now starts exactly at end of file while its raw size stays non-zero.
       set_u32(pe, section(pe, ".rsrc") + 20, uint32_t(pe.bytes.size()));
     },
     "section .rsrc raw data runs past end of file"},
    {"SectionRawSizeHuge",
     [](BuiltPe& pe) { set_u32(pe, section(pe, ".text") + 16, 0xffffffffu); },
     "section .text raw data runs past end of file"},
    {"SectionAddressWrapsAround",
     [](BuiltPe& pe) {
       // 0xFFFFF000 plus 0x2000 wraps to 0x1000 in 32 bits, so the range check must not be done in
       // 32-bit arithmetic.
       set_u32(pe, section(pe, ".reloc") + 12, 0xfffff000u);
       set_u32(pe, section(pe, ".reloc") + 8, 0x2000);
     },
     "section .reloc (rva 0xFFFFF000, size 0x2000) lies outside the image"},
    {"SectionsOverlap",
     [](BuiltPe& pe) {
       // Gives .rdata the same RVA as .text.
       set_u32(pe, section(pe, ".rdata") + 12,
               get_u32(pe.bytes, section(pe, ".text") + 12));
     },
     "overlaps section"},
    {"SectionOverHeaders",
     [](BuiltPe& pe) { set_u32(pe, section(pe, ".text") + 12, 0x200); },
     "section .text overlaps the headers"},
    {"DirectoryWrapsAround",
     [](BuiltPe& pe) {
       // The resource directory's RVA plus size wraps past 2^32.
       set_u32(pe, directory(pe, 2), 0xfffffff0u);
       set_u32(pe, directory(pe, 2) + 4, 0x20);
     },
     "data directory 2 (rva 0xFFFFFFF0, size 0x20) lies outside the image"},
    {"RelocationBlockSizeZero",
     [](BuiltPe& pe) { set_u32(pe, pe.first_relocation_block + 4, 0); },
     "has size 0, less than its 8-byte header"},
    {"RelocationBlockTooBig",
     [](BuiltPe& pe) { set_u32(pe, pe.first_relocation_block + 4, 0x1000); },
     "more than the 16 bytes left"},
    {"RelocationBlockCutShort",
     [](BuiltPe& pe) { set_u32(pe, directory(pe, 5) + 4, 4); },
     "cut short"},
    {"RelocationTypeUnsupported",
     [](BuiltPe& pe) { set_u16(pe, pe.first_relocation_block + 8, 0xa010); },
     "relocation type 10, which is not supported"},
    {"RelocationTargetOutside",
     [](BuiltPe& pe) {
       // Moves the block's page RVA far beyond the image, so every entry's target lies outside.
       set_u32(pe, pe.first_relocation_block, 0x00fff000u);
     },
     "relocation target"},
    {"ImportByOrdinal",
     [](BuiltPe& pe) { set_u32(pe, pe.first_thunk, 0x80000005u); },
     "by ordinal"},
    {"ImportNameOutside",
     [](BuiltPe& pe) { set_u32(pe, pe.first_thunk, 0x7ffffff0u); },
     "import 0 from msvcrt.dll name lies outside the image"},
    {"ImportLibraryNameOutside",
     [](BuiltPe& pe) { set_u32(pe, pe.import_descriptors + 12, 0x7ffffff0u); },
     "import descriptor 0 library name lies outside the image"},
    {"ImportWithoutAddressTable",
     [](BuiltPe& pe) { set_u32(pe, pe.import_descriptors + 16, 0); },
     "no address table"},
    {"ExportNameCountHuge",
     [](BuiltPe& pe) { set_u32(pe, pe.export_directory + 24, 0x40000000u); },
     "names (at most 65536)"},
    {"ExportNameTableOutside",
     [](BuiltPe& pe) { set_u32(pe, pe.export_directory + 32, 0x7ffffff0u); },
     "export name table lies outside the image"},
    {"ExportIndexPastAddresses",
     [](BuiltPe& pe) { set_u32(pe, pe.export_directory + 20, 1); },
     "past its 1 addresses"},
    {"ExportForwarded",
     [](BuiltPe& pe) {
       // Converts the function table's RVA to a file offset through the export directory, which
       // starts .rdata, and points the first function into the export directory's own range.
       const uint32_t functions = get_u32(pe.bytes, pe.export_directory + 28);
       const uint32_t export_rva = get_u32(pe.bytes, directory(pe, 0));
       set_u32(pe, pe.export_directory + functions - export_rva,
               export_rva + 8);
     },
     "is forwarded"},
    {"ResourceDirectoryCyclic",
     [](BuiltPe& pe) { set_u32(pe, pe.first_id_entry + 4, 0x80000000u); },
     "reached twice"},
    {"ResourceDirectoryTooDeep",
     [](BuiltPe& pe) {
       // Setting the high bit makes the language entry point to a further directory instead of a
       // data entry.
       const size_t target = pe.first_language_entry + 4;
       set_u32(pe, target, get_u32(pe.bytes, target) | 0x80000000u);
     },
     "nests deeper than type, id and language levels"},
    {"ResourceDirectoryTooShallow",
     [](BuiltPe& pe) {
       // resource_root+20 is the root entry's offset field; clearing its high bit makes the type
       // level hold data directly.
       const size_t target = pe.resource_root + 20;
       set_u32(pe, target, get_u32(pe.bytes, target) & 0x7fffffffu);
     },
     "holds data at level 1"},
    {"ResourceEntryCountHuge",
     [](BuiltPe& pe) { set_u16(pe, pe.resource_root + 14, 0xffff); },
     "entries lies outside the image"},
    {"ResourceDataWrapsAround",
     [](BuiltPe& pe) {
       set_u32(pe, pe.first_data_entry, 0xfffffff0u);
       set_u32(pe, pe.first_data_entry + 4, 0x100);
     },
     "data (rva 0xFFFFFFF0, size 0x100) lies outside the image"},
};

// Lets gtest print the damage's name instead of the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

class DamagedPe : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPe, IsRefusedWithAClearMessage) {
  BuiltPe pe = build_pe(typical_spec());
  GetParam().apply(pe);
  try {
    gh::PeImage::parse(pe.bytes);
    FAIL() << "parsed without error";
  } catch (const gh::PeError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    // Each error must stay on a single line.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

// Each case is named after its Damage, so a failure reports which damage was applied.
INSTANTIATE_TEST_SUITE_P(Table, DamagedPe, testing::ValuesIn(kDamages),
                         [](const auto& info) { return info.param.name; });

// Directories may overlap so that many share one long list of entries;
// the walk must stop after a bounded number of entries.
TEST(PeReader, ResourceTreeOfOverlappingDirectoriesIsCut) {
  PeSpec spec = typical_spec();
  // A 1,700,000-byte bitmap makes .rsrc long enough that every write below, up to 0x190008 bytes
  // past the root, stays inside the file; put_u32 uses at() and would throw otherwise.
  spec.bitmaps.push_back({0x9000, std::vector<uint8_t>(1700000)});
  BuiltPe pe = build_pe(spec);
  const size_t root = pe.resource_root;
  // 16 + 8 * 0xffff is 0x80008, the end of the root's 0xffff entries.
  const uint32_t lists = 16 + 8 * 0xffff;  // just after the root's entries
  // The root now claims no named entries and 0xffff numbered ones, each pointing 8 bytes further
  // into the shared region.
  set_u16(pe, root + 12, 0);
  set_u16(pe, root + 14, 0xffff);
  for (uint32_t k = 0; k < 0xffff; ++k) {
    set_u32(pe, root + 16 + 8 * k, k);
    set_u32(pe, root + 20 + 8 * k, 0x80000000u | (lists + 8 * k));
  }
  // Read as a directory at any 8-byte step, this region claims 0xffff
  // named and 0xffff numbered entries, all named (and so skipped).
  for (size_t at = root + lists; at + 8 <= root + lists + 0x110000; at += 8) {
    set_u32(pe, at, 0x80000001u);
    set_u32(pe, at + 4, 0xffffffffu);
  }
  try {
    gh::PeImage::parse(pe.bytes);
    FAIL() << "parsed without error";
  } catch (const gh::PeError& e) {
    EXPECT_NE(std::string(e.what()).find("resource tree has more than"),
              std::string::npos)
        << e.what();
  }
}

// Random damage: each mutated file either parses (and then relocates and
// decodes) or is refused with PeError; nothing else may happen.
TEST(PeReader, RandomDamageParsesOrThrowsPeError) {
  const BuiltPe built = build_pe(typical_spec());
  // A fixed seed makes every run try the same mutations.
  std::mt19937 random(20261214);
  int refused = 0, accepted = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = built.bytes;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // Half the edits hit the headers, where most structure lives.
      const size_t limit = random() % 2 ? 0x400 : bytes.size();
      const size_t at = random() % limit;
      if (random() % 2) {
        bytes[at] = uint8_t(random());
      } else if (at + 4 <= bytes.size()) {
        // The bounds check uses the unaligned offset; rounding it down to a multiple of 4 only
        // moves the write earlier, so it stays inside.
        put_u32(bytes, at & ~size_t(3), uint32_t(random()));
      }
    }
    // About one round in eight also truncates the file to a random shorter length.
    if (random() % 8 == 0) bytes.resize(random() % bytes.size());
    try {
      gh::PeImage pe = gh::PeImage::parse(bytes);
      pe.relocate(0x20000000);
      for (const gh::PeResource& r : pe.resources) {
        try {
          // A bitmap that fails to decode is allowed; any exception other than PeError, or a
          // crash, fails the test.
          gh::decode_dib(pe.resource_bytes(r));
        } catch (const gh::PeError&) {
        }
      }
      ++accepted;
    } catch (const gh::PeError&) {
      ++refused;
    }
  }
  // Both outcomes occur, so the mutations reach the checks and also leave
  // harmless changes alone.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

TEST(PeReader, LoadFileNamesThePathInErrors) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "pe_reader_truncated.gau")
          .string();
  {
    BuiltPe pe = build_pe(typical_spec());
    pe.bytes.resize(0x100);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pe.bytes.data()),
               std::streamsize(pe.bytes.size()));
  }
  try {
    gh::load_pe_file(path);
    FAIL() << "loaded a truncated file";
  } catch (const gh::PeError& e) {
    // rfind at position 0 only tests whether the message starts with the path and colon.
    EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
  }
  std::remove(path.c_str());
  // A missing file must also be reported as PeError.
  EXPECT_THROW(gh::load_pe_file(path), gh::PeError);
}

TEST(PeReader, LoadFileReadsAValidFile) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "pe_reader_valid.gau").string();
  const BuiltPe built = build_pe(typical_spec());
  // The temporary ofstream is destroyed at the end of this statement, flushing the file before it
  // is loaded.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(built.bytes.data()),
             std::streamsize(built.bytes.size()));
  const gh::PeImage pe = gh::load_pe_file(path);
  EXPECT_EQ(pe.relocations, built.relocations);
  std::remove(path.c_str());
}

}  // namespace
