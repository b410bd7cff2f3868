// Base relocations, imports and exports of a mapped image.
#include <string>

#include "host/pe/hex.h"
#include "host/pe/pe_directories.h"

namespace gh::detail {
namespace {

// Each relocation block starts with a 4-byte page RVA and a 4-byte size that counts this header;
// 2-byte entries follow it.
constexpr uint32_t kRelocBlockHeader = 8;
// An entry's top 4 bits give its type: type 0 is padding and is skipped, and type 3 patches the
// 32-bit value at the page plus the entry's low 12 bits.
constexpr uint16_t kRelocAbsolute = 0, kRelocHighLow = 3;
// The descriptor list ends at one whose lookup table, name and address table fields are all zero.
constexpr uint32_t kImportDescriptorSize = 20;
constexpr size_t kMaxNameLength = 512;
constexpr uint32_t kExportDirectorySize = 40;
// Caps far above any module's needs that keep hostile tables cheap to read
// (each entry costs a name scan of up to kMaxNameLength bytes).
constexpr uint32_t kMaxImportLibraries = 1024;
// This cap counts imports from all libraries together, not per library.
constexpr size_t kMaxImports = 65536;
constexpr uint32_t kMaxExports = 65536;

}  // namespace

// Walks the blocks from dir.rva until their sizes add up to dir.size. Each block's size must cover
// its 8-byte header, fit in the bytes left and be even, so every step advances by at least 8 bytes
// and the walk ends exactly at the directory's end.
std::vector<uint32_t> read_relocations(const ByteReader& image,
                                       DataDirectory dir) {
  std::vector<uint32_t> fixups;
  uint64_t block = dir.rva;
  const uint64_t end = uint64_t(dir.rva) + dir.size;
  while (block < end) {
    const std::string where = "relocation block at " + hex(block);
    // This check comes before the header is read, so a header may never straddle the directory's
    // end.
    if (end - block < kRelocBlockHeader) {
      throw PeError(where + " is cut short by the end of the directory");
    }
    const uint32_t page = image.u32(block, where);
    const uint32_t size = image.u32(block + 4, where);
    if (size < kRelocBlockHeader) {
      throw PeError(where + " has size " + std::to_string(size) +
                    ", less than its 8-byte header");
    }
    if (size > end - block) {
      throw PeError(where + " has size " + std::to_string(size) +
                    ", more than the " + std::to_string(end - block) +
                    " bytes left in the directory");
    }
    if (size % 2 != 0) {
      throw PeError(where + " has odd size " + std::to_string(size));
    }
    // Example: a block at page 0x1000 with size 12 holds two entries; the entry 0x3010 has type 3
    // and target 0x1010.
    for (uint64_t at = block + kRelocBlockHeader; at < block + size; at += 2) {
      const uint16_t entry = image.u16(at, where);
      const uint16_t type = entry >> 12;
      const uint64_t target = uint64_t(page) + (entry & 0xfff);
      if (type == kRelocAbsolute) continue;
      if (type != kRelocHighLow) {
        throw PeError(where + " holds relocation type " +
                      std::to_string(type) + ", which is not supported");
      }
      // The target's four bytes must lie inside the image, because relocate rewrites them.
      image.require(target, 4, "relocation target " + hex(target));
      fixups.push_back(uint32_t(target));
    }
    block += size;
  }
  return fixups;
}

std::vector<PeImport> read_imports(const ByteReader& image, DataDirectory dir) {
  std::vector<PeImport> imports;
  // The loop stops only at the all-zero descriptor or by throwing; require keeps every descriptor
  // read inside the image.
  for (uint32_t index = 0;; ++index) {
    const uint64_t at = dir.rva + uint64_t(index) * kImportDescriptorSize;
    const std::string where = "import descriptor " + std::to_string(index);
    image.require(at, kImportDescriptorSize, where);
    const uint32_t lookup_table = image.u32(at, where);
    const uint32_t name_rva = image.u32(at + 12, where);
    const uint32_t address_table = image.u32(at + 16, where);
    // The end marker is tested before the cap, so a table of exactly kMaxImportLibraries libraries
    // plus its end marker is accepted.
    if (lookup_table == 0 && name_rva == 0 && address_table == 0) break;
    if (index == kMaxImportLibraries) {
      throw PeError("more than " + std::to_string(kMaxImportLibraries) +
                    " imported libraries");
    }
    const std::string dll =
        image.name(name_rva, kMaxNameLength, where + " library name");
    if (address_table == 0) {
      throw PeError("imports from " + dll + " have no address table");
    }
    // Without a lookup table the address table itself names the imports.
    const uint64_t names = lookup_table ? lookup_table : address_table;
    // Each library's list of 4-byte thunks ends at a zero thunk; a thunk with its high bit set
    // names an ordinal.
    for (uint32_t n = 0;; ++n) {
      const std::string slot =
          "import " + std::to_string(n) + " from " + dll;
      const uint32_t thunk = image.u32(names + uint64_t(n) * 4, slot);
      if (thunk == 0) break;
      if (imports.size() == kMaxImports) {
        throw PeError("more than " + std::to_string(kMaxImports) +
                      " imports");
      }
      if (thunk & 0x80000000u) {
        throw PeError(slot + " is by ordinal, which is not supported");
      }
      // A named thunk is the RVA of a 2-byte hint word, and the name follows that word, hence the
      // +2.
      PeImport import;
      import.dll = dll;
      import.name = image.name(uint64_t(thunk) + 2, kMaxNameLength,
                               slot + " name");
      import.iat_rva = uint32_t(address_table + uint64_t(n) * 4);
      // When names come from the lookup table, the address table's slot has not been read, so it
      // is checked here on its own.
      image.require(uint64_t(address_table) + uint64_t(n) * 4, 4,
                    slot + " address slot");
      imports.push_back(std::move(import));
    }
  }
  return imports;
}

// Each name in the name table is paired by position with an entry of the ordinal table, which
// indexes the address table. Only exports with a name are returned.
std::vector<PeExport> read_exports(const ByteReader& image, DataDirectory dir) {
  const std::string where = "export directory";
  image.require(dir.rva, kExportDirectorySize, where);
  const uint32_t function_count = image.u32(dir.rva + 20, where);
  const uint32_t name_count = image.u32(dir.rva + 24, where);
  const uint32_t functions = image.u32(dir.rva + 28, where);
  const uint32_t names = image.u32(dir.rva + 32, where);
  const uint32_t ordinals = image.u32(dir.rva + 36, where);
  // The counts are capped before the tables are checked, so a huge count throws at once and never
  // drives a long loop.
  if (function_count > kMaxExports || name_count > kMaxExports) {
    throw PeError("export directory lists " + std::to_string(function_count) +
                  " addresses and " + std::to_string(name_count) +
                  " names (at most " + std::to_string(kMaxExports) + ")");
  }
  image.require(functions, uint64_t(function_count) * 4,
                "export address table");
  image.require(names, uint64_t(name_count) * 4, "export name table");
  image.require(ordinals, uint64_t(name_count) * 2, "export ordinal table");

  std::vector<PeExport> exports;
  for (uint32_t i = 0; i < name_count; ++i) {
    PeExport e;
    e.name = image.name(image.u32(names + uint64_t(i) * 4, where),
                        kMaxNameLength, "export name " + std::to_string(i));
    const uint16_t index = image.u16(ordinals + uint64_t(i) * 2, where);
    // The ordinal entry is used as a zero-based index, so it must be less than function_count.
    if (index >= function_count) {
      throw PeError("export " + e.name + " has index " +
                    std::to_string(index) + " past its " +
                    std::to_string(function_count) + " addresses");
    }
    e.rva = image.u32(functions + uint64_t(index) * 4, where);
    // An RVA inside the export directory's own range points at a forwarder string, not at code, so
    // it is rejected.
    if (e.rva >= dir.rva && uint64_t(e.rva) < uint64_t(dir.rva) + dir.size) {
      throw PeError("export " + e.name + " is forwarded to another library");
    }
    // An address that passes must lie inside the image, though the four bytes after it are not
    // checked here.
    if (e.rva >= image.size()) {
      throw PeError("export " + e.name + " at " + hex(e.rva) +
                    " lies outside the image");
    }
    exports.push_back(std::move(e));
  }
  return exports;
}

}  // namespace gh::detail
