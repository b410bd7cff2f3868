// Readers for the data directories of a mapped image. Each reads through a
// ByteReader over `PeImage::mapped`, so every RVA is bounds-checked against
// the image, and throws PeError on anything malformed.
#pragma once
#include <cstdint>
#include <vector>

#include "host/pe/byte_reader.h"
#include "host/pe/pe_image.h"

namespace gh::detail {

struct DataDirectory {
  uint32_t rva = 0, size = 0;
  bool present() const { return rva != 0; }
};

// RVAs of the 32-bit (HIGHLOW) fixups; padding (ABSOLUTE) entries skipped.
std::vector<uint32_t> read_relocations(const ByteReader& image,
                                       DataDirectory dir);
// Imports by name only.
std::vector<PeImport> read_imports(const ByteReader& image, DataDirectory dir);
// Exports that have a name; forwarded exports are refused.
std::vector<PeExport> read_exports(const ByteReader& image, DataDirectory dir);
// Type / id / language tree, numeric entries only, exactly three levels.
std::vector<PeResource> read_resources(const ByteReader& image,
                                       DataDirectory dir);

}  // namespace gh::detail
