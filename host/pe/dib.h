// Decoder for bitmap resources: a BMP file without its 14-byte file header.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace gh {

// Pixels top row first, each 0x00RRGGBB. Pure black stays exactly 0 so the
// renderer can drop it for elements that treat black as transparent.
struct Image {
  int width = 0, height = 0;
  int bits_per_pixel = 0;  // as stored: 8 or 24 (others decoded as given)
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Accepts BITMAPINFOHEADER and BITMAPCOREHEADER, 1/4/8 bits with a palette
// and 24/32 bits, bottom-up or top-down, uncompressed. Throws PeError.
Image decode_dib(std::span<const uint8_t> resource);

}  // namespace gh
