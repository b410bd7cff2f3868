// The bitmap decoder: every supported layout round-trips through the test
// encoder, and every malformed header or size is refused with PeError.
#include <gtest/gtest.h>

#include <functional>

#include "host/pe/dib.h"
#include "host/pe/pe_image.h"
#include "tests/pe/test_pe_builder.h"

namespace {

using namespace pe_test;

// A picture with black, white, near-black and saturated colours.
DibSpec picture(int bits, int width, int height) {
  // Builds a spec whose palette is taken from the start of the colour table and whose pixels cycle
  // through eight picks. Pixel 0 is therefore black in every layout.
  DibSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  const uint32_t colours[] = {0x000000, 0xffffff, 0x010101, 0xff0000,
                              0x00ff00, 0x0000ff, 0x123456, 0xfedcba};
  // One bit gets two colours, while four and eight bits get eight (sixteen would run past the
  // table). Depths above eight bits get no palette.
  const uint32_t palette_size = bits <= 8 ? std::min(1u << bits, 8u) : 0;
  s.palette.assign(colours, colours + palette_size);
  for (int i = 0; i < width * height; ++i) {
    // Adding the row number shifts the pattern on each row. With width 5, pixel 6 is on row 1 and
    // gets (42 + 1) % 8 = 3.
    const uint32_t pick = uint32_t(i * 7 + i / width) % 8;
    // Paletted depths store palette indices, folded into 0 and 1 for one bit. Deeper ones store
    // the colour itself.
    s.pixels.push_back(bits <= 8 ? pick % palette_size : colours[pick]);
  }
  return s;
}

struct Layout {
  const char* name;
  int bits, width, height;
  bool top_down;
  uint32_t header_size;
};

// Header sizes 12, 40, 108 and 124 are the core, info, V4 and V5 headers. Widths such as 13
// one-bit pixels (2 bytes) or 3 24-bit pixels (9 bytes) give rows that must be padded to a
// multiple of four bytes.
const Layout kLayouts[] = {
    {"Mono", 1, 13, 3, false, 40},       {"MonoTopDown", 1, 9, 2, true, 40},
    {"Nibble", 4, 7, 3, false, 40},      {"NibbleTopDown", 4, 5, 4, true, 40},
    {"Byte", 8, 5, 4, false, 40},        {"ByteTopDown", 8, 6, 3, true, 40},
    {"Rgb", 24, 3, 3, false, 40},        {"RgbTopDown", 24, 5, 2, true, 40},
    {"Rgbx", 32, 3, 2, false, 40},       {"RgbxTopDown", 32, 4, 3, true, 40},
    {"CoreHeader", 8, 5, 3, false, 12},  {"CoreHeaderRgb", 24, 3, 2, false, 12},
    {"V4Header", 8, 4, 2, false, 108},   {"V5Header", 24, 2, 2, true, 124},
};

// Lets gtest print a layout by its name in failure output.
void PrintTo(const Layout& l, std::ostream* out) { *out << l.name; }

class DibLayout : public testing::TestWithParam<Layout> {};

TEST_P(DibLayout, DecodesTopRowFirstAsRgb) {
  const Layout& l = GetParam();
  DibSpec spec = picture(l.bits, l.width, l.height);
  spec.top_down = l.top_down;
  spec.header_size = l.header_size;
  const gh::Image image = gh::decode_dib(make_dib(spec));
  EXPECT_EQ(image.width, l.width);
  EXPECT_EQ(image.height, l.height);
  EXPECT_EQ(image.bits_per_pixel, l.bits);
  EXPECT_EQ(image.pixels, expected_pixels(spec));
  // The picture holds black; it must come out as exactly 0.
  EXPECT_NE(std::find(image.pixels.begin(), image.pixels.end(), 0u),
            image.pixels.end());
}

// Each instance is named after its layout, for example
// Table/DibLayout.DecodesTopRowFirstAsRgb/Mono.
INSTANTIATE_TEST_SUITE_P(Table, DibLayout, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.param.name; });

struct BadDib {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* message;
};

// A header that claims a width, height, depth and palette size the bytes
// after it do not hold.
std::function<void(std::vector<uint8_t>&)> header_says(uint32_t width, uint32_t height,
                                                       uint16_t bits, uint32_t colours) {
  // The offsets are into the info header that make_dib's bytes begin with: width at 4, height at
  // 8, depth at 14 and the count of colours used at 32.
  return [=](std::vector<uint8_t>& b) {
    put_u32(b, 4, width);
    put_u32(b, 8, height);
    put_u16(b, 14, bits);
    put_u32(b, 32, colours);
  };
}

// 0xfffffffb is a width of -5, and 0x80000000 is the most negative height, whose sign cannot be
// flipped in 32 bits. Width 16384 at 32 bits needs 65536 bytes a row, and 65536 × 1024 plus the
// 40-byte header is 67108904. 16384 squared is 268435456 pixels, past the 16777216 limit.
const BadDib kBadDibs[] = {
    {"TooShortForHeader", [](auto& b) { b.resize(8); },
     "runs past end of bitmap resource"},
    {"UnknownHeaderSize", [](auto& b) { put_u32(b, 0, 20); },
     "header size 20 is not supported"},
    {"PixelsCutShort", [](auto& b) { b.resize(b.size() - 1); },
     "bytes but the resource holds"},
    {"ZeroWidth", [](auto& b) { put_u32(b, 4, 0); }, "out of range"},
    {"NegativeWidth", [](auto& b) { put_u32(b, 4, 0xfffffffbu); },
     "out of range"},
    {"ZeroHeight", [](auto& b) { put_u32(b, 8, 0); }, "out of range"},
    {"MostNegativeHeight", [](auto& b) { put_u32(b, 8, 0x80000000u); },
     "out of range"},
    {"HugeWidth", [](auto& b) { put_u32(b, 4, 0x7fffffffu); }, "out of range"},
    {"StrideTimesHeightTooBig", header_says(16384, 1024, 32, 0), "needs 67108904 bytes"},
    // One bit a pixel: 32 MiB of (zero-filled) bytes would decode to 1 GiB.
    {"TooManyPixels", header_says(16384, 16384, 1, 2),
     "16384 x 16384 has more than 16777216 pixels"},
    {"RunLengthCompressed", [](auto& b) { put_u32(b, 16, 1); },
     "compression 1 is not supported"},
    {"BitFields", [](auto& b) { put_u32(b, 16, 3); },
     "compression 3 is not supported"},
    {"SixteenBits", [](auto& b) { put_u16(b, 14, 16); },
     "depth of 16 bits is not supported"},
    {"TwoPlanes", [](auto& b) { put_u16(b, 12, 2); }, "2 planes"},
    {"PaletteTooLarge", [](auto& b) { put_u32(b, 32, 300); },
     "palette of 300 colours is too large"},
    {"PaletteCountHuge", [](auto& b) { put_u32(b, 32, 0xffffffffu); },
     "too large"},
    {"PixelBeyondPalette", [](auto& b) { put_u32(b, 32, 2); },
     "beyond its palette of 2"},
};

void PrintTo(const BadDib& d, std::ostream* out) { *out << d.name; }

class MalformedDib : public testing::TestWithParam<BadDib> {};

TEST_P(MalformedDib, IsRefusedWithAClearMessage) {
  // 8 bits, palette of 8 colours, every colour used.
  std::vector<uint8_t> bytes = make_dib(picture(8, 5, 4));
  GetParam().apply(bytes);
  try {
    gh::decode_dib(bytes);
    FAIL() << "decoded without error";
  } catch (const gh::PeError& e) {
    // Only a substring has to match, so each case gives just the distinctive part of its message.
    EXPECT_NE(std::string(e.what()).find(GetParam().message),
              std::string::npos)
        << e.what();
  }
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Table, MalformedDib, testing::ValuesIn(kBadDibs),
                         [](const auto& info) { return info.param.name; });

}  // namespace
