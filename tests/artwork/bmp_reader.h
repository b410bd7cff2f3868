// Minimal BMP reader for checking what the writers produce: uncompressed
// 8-bit palettised and 24-bit files only.
#pragma once

#include "artwork/art.h"

#include <cstdint>
#include <filesystem>
#include <vector>

struct DecodedBmp {
  int width = 0, height = 0, bits_per_pixel = 0;
  std::vector<art::Rgb> palette;       // 8-bit files only
  std::vector<std::uint8_t> indices;   // 8-bit files only, rows top to bottom
  std::vector<art::Rgb> pixels;        // rows top to bottom
};

// Throws std::runtime_error on anything that is not a well-formed file of
// those kinds, including a size field that disagrees with the data.
DecodedBmp decode_bmp(const std::vector<std::uint8_t>& file);
DecodedBmp read_bmp(const std::filesystem::path& path);
