// Bitmap resource decoder. All sizes are computed in 64 bits and checked
// against the resource before any pixel is read.
#include "host/pe/dib.h"

#include <string>

#include "host/pe/byte_reader.h"

namespace gh {
namespace {

using detail::ByteReader;

// The core header's size; its width, height, planes and depth are unsigned 16-bit fields.
constexpr uint32_t kCoreHeader = 12;
// Width and row count are each capped here, and kMaxPixels caps their product, so 16384 x 16384
// passes this check but not the pixel one.
constexpr int64_t kMaxDimension = 16384;
// Decoded pixels of one bitmap (4 bytes each): a gauge's largest picture is
// well under a megapixel; a few bytes of header must not ask for gigabytes.
constexpr int64_t kMaxPixels = 4096 * 4096;
constexpr uint32_t kUncompressed = 0;

// Header fields that read_layout hands on. A colours_used of 0 means a full-size palette. Entries
// are 4 bytes (blue, green, red, unused) for info headers and 3 for the core header.
struct Layout {
  uint32_t header_size = 0;
  int64_t width = 0, height = 0;  // height < 0: rows stored top row first
  uint32_t bits = 0, compression = kUncompressed, colours_used = 0;
  uint32_t palette_entry_size = 4;
};

bool known_info_header(uint32_t size) {
  // Info header and its later, longer forms (with masks, V4, V5).
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Picks the header form from its first 32-bit field and reads it. It then refuses planes other
// than 1, an unlisted depth, any compression, a dimension out of range or too many pixels.
Layout read_layout(const ByteReader& in) {
  Layout l;
  l.header_size = in.u32(0, "bitmap header");
  uint32_t planes = 0;
  if (l.header_size == kCoreHeader) {
    in.require(0, kCoreHeader, "bitmap core header");
    l.width = in.u16(4, "bitmap header");
    l.height = in.u16(6, "bitmap header");
    planes = in.u16(8, "bitmap header");
    l.bits = in.u16(10, "bitmap header");
    l.palette_entry_size = 3;
  } else if (known_info_header(l.header_size)) {
    // The whole declared header must be present, not just the fields read, so a truncated longer
    // header fails with a header message.
    in.require(0, l.header_size, "bitmap info header");
    // Signed 32-bit fields are widened to int64_t, so a negative height, which marks top-down
    // rows, survives.
    l.width = int32_t(in.u32(4, "bitmap header"));
    l.height = int32_t(in.u32(8, "bitmap header"));
    planes = in.u16(12, "bitmap header");
    l.bits = in.u16(14, "bitmap header");
    l.compression = in.u32(16, "bitmap header");
    l.colours_used = in.u32(32, "bitmap header");
  } else {
    throw PeError("bitmap header size " + std::to_string(l.header_size) +
                  " is not supported");
  }
  if (planes != 1) {
    throw PeError("bitmap has " + std::to_string(planes) +
                  " planes (expected 1)");
  }
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24 &&
      l.bits != 32) {
    throw PeError("bitmap depth of " + std::to_string(l.bits) +
                  " bits is not supported");
  }
  if (l.compression != kUncompressed) {
    throw PeError("bitmap compression " + std::to_string(l.compression) +
                  " is not supported (only uncompressed)");
  }
  // Negating in 64 bits cannot overflow even for a height of -2147483648, which then fails the
  // range check as 2147483648 rows.
  const int64_t rows = l.height < 0 ? -l.height : l.height;
  if (l.width < 1 || l.width > kMaxDimension || rows < 1 ||
      rows > kMaxDimension) {
    throw PeError("bitmap size " + std::to_string(l.width) + " x " +
                  std::to_string(l.height) + " is out of range (1 to " +
                  std::to_string(kMaxDimension) + ")");
  }
  // Both factors are at most 16384, so the product fits; 8192 x 4096 = 33554432 exceeds kMaxPixels
  // and is refused.
  if (l.width * rows > kMaxPixels) {
    throw PeError("bitmap size " + std::to_string(l.width) + " x " +
                  std::to_string(l.height) + " has more than " +
                  std::to_string(kMaxPixels) + " pixels");
  }
  return l;
}

// Reads the colour table after the header and advances offset past it to the pixel rows. It holds
// colours_used entries, or 2^bits when that is 0; e.g. 4 bits with colours_used 0 takes 16 x 4 =
// 64 bytes.
std::vector<uint32_t> read_palette(const ByteReader& in, const Layout& l,
                                   uint64_t& offset) {
  const uint64_t full = l.bits <= 8 ? uint64_t(1) << l.bits : 0;
  // Direct-colour bitmaps may carry an advisory palette; it is skipped.
  const uint64_t stored = l.colours_used ? l.colours_used : full;
  if (l.bits <= 8 && stored > full) {
    throw PeError("bitmap palette of " + std::to_string(stored) +
                  " colours is too large for " + std::to_string(l.bits) +
                  " bits per pixel");
  }
  const uint64_t bytes = stored * l.palette_entry_size;
  in.require(offset, bytes, "bitmap palette");
  std::vector<uint32_t> palette;
  if (l.bits <= 8) {
    for (uint64_t i = 0; i < stored; ++i) {
      const uint64_t at = offset + i * l.palette_entry_size;
      // Entries are stored blue, green, red and are reassembled as 0x00RRGGBB; a fourth byte is
      // dropped.
      palette.push_back(uint32_t(in.u8(at + 2, "bitmap palette")) << 16 |
                        uint32_t(in.u8(at + 1, "bitmap palette")) << 8 |
                        in.u8(at, "bitmap palette"));
    }
  }
  offset += bytes;
  return palette;
}

// At 1 bit the leftmost pixel is the high bit, so x = 10 reads byte 1 shifted right by 5. At 4
// bits an even x takes the high nibble.
uint32_t palette_index(const uint8_t* row, int64_t x, uint32_t bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 0x1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xf;
    default: return row[x];
  }
}

}  // namespace

Image decode_dib(std::span<const uint8_t> resource) {
  const ByteReader in(resource, "runs past end of bitmap resource");
  const Layout l = read_layout(in);
  uint64_t offset = l.header_size;
  const std::vector<uint32_t> palette = read_palette(in, l, offset);

  const int64_t rows = l.height < 0 ? -l.height : l.height;
  // Rows are padded to a multiple of 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes per row, 30 of them used.
  const uint64_t stride = (uint64_t(l.width) * l.bits + 31) / 32 * 4;
  // Every row is checked present here at once, so the loop below reads through raw pointers
  // without further checks.
  const uint64_t needed = offset + stride * uint64_t(rows);
  if (needed > resource.size()) {
    throw PeError("bitmap of " + std::to_string(l.width) + " x " +
                  std::to_string(rows) + " at " + std::to_string(l.bits) +
                  " bits needs " + std::to_string(needed) +
                  " bytes but the resource holds " +
                  std::to_string(resource.size()));
  }

  Image image;
  image.width = int(l.width);
  image.height = int(rows);
  image.bits_per_pixel = int(l.bits);
  image.pixels.resize(size_t(l.width) * size_t(rows));
  // A positive height stores the bottom row first, so output row y comes from stored row rows - 1
  // - y; with 3 rows, y = 0 reads stored row 2.
  const bool bottom_up = l.height > 0;
  for (int64_t y = 0; y < rows; ++y) {
    const int64_t stored_row = bottom_up ? rows - 1 - y : y;
    const uint8_t* row = resource.data() + offset + stride * stored_row;
    uint32_t* out = image.pixels.data() + y * l.width;
    for (int64_t x = 0; x < l.width; ++x) {
      if (l.bits <= 8) {
        const uint32_t index = palette_index(row, x, l.bits);
        // A short palette (colours_used below 2^bits) leaves some pixel values without a colour;
        // those are refused rather than read past the table.
        if (index >= palette.size()) {
          throw PeError("bitmap pixel (" + std::to_string(x) + ", " +
                        std::to_string(y) + ") uses colour " +
                        std::to_string(index) + " beyond its palette of " +
                        std::to_string(palette.size()));
        }
        out[x] = palette[index];
      } else {
        // 24- and 32-bit pixels hold blue, green and red in their first three bytes; a 32-bit
        // pixel's fourth byte is ignored.
        const uint8_t* p = row + x * (l.bits / 8);
        out[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
  }
  return image;
}

}  // namespace gh
