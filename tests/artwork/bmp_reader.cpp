/*
 * Decodes a BMP held in memory, checking every size and layout field against the real data before
 * it reads any pixels. read_bmp loads a whole file as bytes and hands it to decode_bmp. The
 * little-endian helpers throw "truncated" on any read past the end. Pixel rows are always returned
 * top to bottom, whatever their order in the file.
 */
#include "tests/artwork/bmp_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& f, std::size_t at) {
  if (at + 4 > f.size()) throw std::runtime_error("truncated");
  // The top byte is widened before its 24-bit shift, so setting bit 31 cannot overflow int.
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | std::uint32_t{f[at + 3]} << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& f, std::size_t at) {
  if (at + 2 > f.size()) throw std::runtime_error("truncated");
  return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8);
}

}  // namespace

DecodedBmp decode_bmp(const std::vector<std::uint8_t>& f) {
  // 54 bytes is the 14-byte file header plus the 40-byte info header.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') throw std::runtime_error("not a BMP");
  if (u32(f, 2) != f.size()) throw std::runtime_error("file size field wrong");
  if (u32(f, 14) != 40) throw std::runtime_error("not a 40-byte info header");
  DecodedBmp d;
  d.width = static_cast<int>(u32(f, 18));
  d.height = static_cast<int>(u32(f, 22));
  d.bits_per_pixel = u16(f, 28);
  if (u16(f, 26) != 1 || u32(f, 30) != 0) throw std::runtime_error("planes/compression");
  // A negative height means a top-down file, and it is rejected here along with zero.
  if (d.width <= 0 || d.height <= 0) throw std::runtime_error("bad size");
  const std::size_t offset = u32(f, 10);
  // Each row is padded to a multiple of 4 bytes. At 24 bits, width 3 gives (72 + 31) / 32 * 4 = 12
  // bytes: 9 bytes of pixels and 3 of padding.
  const std::size_t row = (static_cast<std::size_t>(d.width) * d.bits_per_pixel + 31) / 32 * 4;
  // The data must end exactly at the file's end, so trailing bytes are rejected too.
  if (offset + row * d.height != f.size()) throw std::runtime_error("pixel data size wrong");
  if (u32(f, 34) != row * d.height) throw std::runtime_error("image size field wrong");
  if (d.bits_per_pixel == 8) {
    // A colour count of 0 means 256. The palette must fill exactly the gap between the headers and
    // the pixel data.
    const std::size_t colours = u32(f, 46) == 0 ? 256 : u32(f, 46);
    if (54 + 4 * colours != offset) throw std::runtime_error("palette size wrong");
    for (std::size_t i = 0; i < colours; ++i) {
      const std::size_t at = 54 + 4 * i;
      // Palette entries are stored blue, green, red, reserved, and are reordered here to RGB.
      d.palette.push_back({f[at + 2], f[at + 1], f[at]});
    }
  } else if (d.bits_per_pixel != 24 || offset != 54) {
    throw std::runtime_error("unsupported depth");
  }
  for (int y = 0; y < d.height; ++y) {
    // File rows run bottom-up, so output row y comes from file row height-1-y.
    const std::size_t start = offset + row * (d.height - 1 - y);  // bottom-up
    for (int x = 0; x < d.width; ++x) {
      if (d.bits_per_pixel == 8) {
        const std::uint8_t index = f[start + x];
        // Rejects any index past the palette's end, since the palette may hold fewer than 256
        // colours.
        if (index >= d.palette.size()) throw std::runtime_error("index past palette");
        d.indices.push_back(index);
        d.pixels.push_back(d.palette[index]);
      } else {
        const std::size_t at = start + 3 * static_cast<std::size_t>(x);
        d.pixels.push_back({f[at + 2], f[at + 1], f[at]});
      }
    }
  }
  return d;
}

DecodedBmp read_bmp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return decode_bmp({std::istreambuf_iterator<char>(in), {}});
}
