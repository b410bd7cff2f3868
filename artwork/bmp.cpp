// BMP encoders (file header + 40-byte info header, bottom-up rows padded to
// four bytes) and the Output that saves them.
#include "artwork/art.h"

#include <fstream>
#include <stdexcept>

namespace art {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPixelsPerMetre = 2835;  // 72 dpi

// Appends the low 16 bits of v little-endian, low byte first, as every BMP header field is stored.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// A 32-bit field is the low half followed by the high half, each low byte first.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Bytes per stored row: width times bits rounded up to whole 32-bit words. For example, width 5 at
// 8 bits gives (40 + 31) / 32 * 4 = 8 bytes, which is five index bytes and three padding bytes.
int row_size(int width, int bits_per_pixel) { return (width * bits_per_pixel + 31) / 32 * 4; }

// Builds the 14-byte file header and the 40-byte info header. Pixel data starts after them and
// after 4 bytes per palette entry. The whole file size is reserved so the callers' appends do not
// reallocate.
std::vector<std::uint8_t> headers(int width, int height, int bits_per_pixel, int palette_entries) {
  const std::uint32_t pixel_offset = kFileHeaderSize + kInfoHeaderSize + 4 * palette_entries;
  const std::uint32_t image_size = row_size(width, bits_per_pixel) * height;
  std::vector<std::uint8_t> out;
  out.reserve(pixel_offset + image_size);
  out.push_back('B');
  out.push_back('M');
  // Total file size: headers, palette and padded rows.
  put32(out, pixel_offset + image_size);
  put32(out, 0);  // reserved
  put32(out, pixel_offset);
  put32(out, kInfoHeaderSize);
  put32(out, width);
  put32(out, height);  // positive: rows stored bottom-up
  put16(out, 1);       // planes
  put16(out, bits_per_pixel);
  put32(out, 0);  // uncompressed
  put32(out, image_size);
  put32(out, kPixelsPerMetre);
  put32(out, kPixelsPerMetre);
  put32(out, palette_entries);
  put32(out, 0);  // all colours important
  return out;
}

// Truncates any existing file. The stream is checked only after the write, so a failed open and a
// failed write both throw.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::vector<std::uint8_t> encode_bmp8(const IndexedImage& image) {
  // Rejects an empty palette, more than 256 entries, or an index count other than width * height
  // before any bytes are built.
  if (image.palette.empty() || image.palette.size() > 256 ||
      image.indices.size() != static_cast<std::size_t>(image.width) * image.height) {
    throw std::invalid_argument("malformed indexed image");
  }
  // Always a full 256-entry table: every reader accepts it, and indices can
  // never point past its end.
  std::vector<std::uint8_t> out = headers(image.width, image.height, 8, 256);
  for (int i = 0; i < 256; ++i) {
    // Entries beyond the image's own palette are padded with black. Each entry is stored blue,
    // green, red, then a zero byte.
    const Rgb c = i < static_cast<int>(image.palette.size()) ? image.palette[i] : kBlack;
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  const int padding = row_size(image.width, 8) - image.width;
  // The last row goes out first, matching the positive height in the header, and each row is
  // followed by zeros up to row_size.
  for (int y = image.height - 1; y >= 0; --y) {
    const auto row = image.indices.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
    out.insert(out.end(), row, row + image.width);
    out.insert(out.end(), padding, 0);
  }
  return out;
}

std::vector<std::uint8_t> encode_bmp24(const Canvas& c) {
  std::vector<std::uint8_t> out = headers(c.width(), c.height(), 24, 0);
  // Three bytes per pixel: width 5 needs 15 bytes, row_size gives 16, so there is one padding
  // byte.
  const int padding = row_size(c.width(), 24) - 3 * c.width();
  const std::vector<Rgb> pixels = c.pixels();
  for (int y = c.height() - 1; y >= 0; --y) {
    for (int x = 0; x < c.width(); ++x) {
      const Rgb p = pixels[static_cast<std::size_t>(y) * c.width() + x];
      out.insert(out.end(), {p.b, p.g, p.r});
    }
    out.insert(out.end(), padding, 0);
  }
  return out;
}

// Quantising first keeps the file within 256 colours, with exactly-black pixels on index 0.
void Output::save_8bit(const Canvas& c, const std::string& file_name) const {
  write_file(dir_ / file_name, encode_bmp8(quantise(c)));
}

void Output::save_24bit(const Canvas& c, const std::string& file_name) const {
  write_file(dir_ / file_name, encode_bmp24(c));
}

}  // namespace art
