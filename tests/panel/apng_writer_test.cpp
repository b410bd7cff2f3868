// The animated PNG writer, read back chunk by chunk: zlib checks every CRC,
// and each frame's data, wrapped as a still PNG, is decoded by Cairo and
// composed as an animation player would.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/panel/apng_writer.h"

namespace gh {
namespace {

// Reads a big-endian 32-bit value, the byte order of every PNG integer.
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits the file into chunks of length, type, data and CRC, checking each CRC along the way.
std::vector<Chunk> read_chunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  std::vector<Chunk> out;
  // The eight-byte PNG signature must open the file.
  EXPECT_EQ(std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  // Stops once fewer than 12 bytes remain, the size of a chunk with empty data.
  for (size_t at = 8; at + 12 <= b.size();) {
    uint32_t size = be32(&b[at]);
    EXPECT_LE(at + 12 + size, b.size());
    // The CRC covers the four type bytes and the data but not the length field.
    uint32_t crc = uint32_t(crc32(0, &b[at + 4], 4 + size));
    EXPECT_EQ(crc, be32(&b[at + 8 + size])) << "bad CRC";
    out.push_back({std::string(reinterpret_cast<char*>(&b[at + 4]), 4),
                   std::vector<uint8_t>(&b[at + 8], &b[at + 8 + size])});
    at += 12 + size;
  }
  return out;
}

// Writes one chunk in the same layout read_chunks expects.
void append_chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(data.size() >> s));
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  // start points just past the length bytes, so the CRC covers type and data only.
  uint32_t crc = uint32_t(crc32(0, &png[start], uInt(png.size() - start)));
  for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(crc >> s));
}

// A still PNG of one frame's data, decoded by Cairo.
cairo_surface_t* decode_frame(const std::vector<uint8_t>& ihdr, uint32_t w, uint32_t h,
                              const std::vector<uint8_t>& data) {
  // Reuses the animation's IHDR so bit depth, colour type and the other fields match, replacing
  // only width and height with the frame region's: width 8 becomes the bytes 0, 0, 0, 8.
  std::vector<uint8_t> header = ihdr;
  for (int i = 0; i < 4; ++i) header[i] = uint8_t(w >> (24 - 8 * i)), header[4 + i] = uint8_t(h >> (24 - 8 * i));
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", data);
  append_chunk(png, "IEND", {});
  // Cairo pulls bytes through the callback; a request past the end returns a read error, which
  // shows as a failed surface status the caller checks.
  struct Reader { const std::vector<uint8_t>* bytes; size_t at = 0; } reader{&png};
  return cairo_image_surface_create_from_png_stream(
      [](void* c, unsigned char* out, unsigned int n) {
        auto* r = static_cast<Reader*>(c);
        if (r->at + n > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

// A 40 by 30 red picture with an 8 by 8 blue square at (square_x, 10); scene(20) and scene(21)
// differ only in a thin strip around the square.
cairo_surface_t* scene(double square_x) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.2, 0.9);
  cairo_rectangle(cr, square_x, 10, 8, 8);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

bool same_pixels(cairo_surface_t* a, cairo_surface_t* b) {
  // Flushing completes pending drawing so the raw pixel data is current.
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  // Rows are compared one at a time using each surface's own stride, since a stride may hold
  // padding beyond a row's 160 bytes.
  for (int y = 0; y < 30; ++y)
    if (std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                    cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b), 40 * 4))
      return false;
  return true;
}

// Writes four pictures (one a repeat) with `workers` compressing and
// checks every stored frame against them.
void frames_decode_back(int workers) {
  const std::string path = (std::filesystem::temp_directory_path() / "apng_writer_test.apng").string();
  std::vector<cairo_surface_t*> pictures = {scene(2), scene(2), scene(20), scene(21)};
  {
    // The writer lives in its own block so it is destroyed before the file is read back.
    ApngWriter writer(path, 10, workers);
    for (cairo_surface_t* p : pictures) writer.add_frame(p);
    writer.finish();
    EXPECT_EQ(writer.frames_written(), 3);  // the repeat is merged
  }
  auto chunks = read_chunks(path);
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "acTL");
  // The acTL's first field is the frame count, three after the merge.
  EXPECT_EQ(be32(chunks[1].data.data()), 3u);
  EXPECT_EQ(chunks.back().type, "IEND");

  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* cr = cairo_create(canvas);
  // Sequence numbers run through fcTL and fdAT chunks together, starting at 0.
  uint32_t expected_sequence = 0;
  std::vector<int> delays;
  std::vector<cairo_surface_t*> shown = {pictures[0], pictures[2], pictures[3]};
  size_t frame = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].type != "fcTL") continue;
    const uint8_t* f = chunks[i].data.data();
    EXPECT_EQ(be32(f), expected_sequence++);
    // fcTL fields in order: sequence, width, height, x and y offset, delay numerator and
    // denominator as 16-bit values, then the dispose and blend bytes.
    uint32_t w = be32(f + 4), h = be32(f + 8), x = be32(f + 12), y = be32(f + 16);
    delays.push_back(f[20] << 8 | f[21]);
    // Every delay denominator is 10, so a numerator of 2 means two tenths of a second.
    EXPECT_EQ(f[22] << 8 | f[23], 10);
    std::vector<uint8_t> data;
    // A frame's data is every IDAT or fdAT chunk up to the next chunk of another type; the first
    // frame here uses IDAT.
    for (size_t j = i + 1; j < chunks.size() && (chunks[j].type == "IDAT" || chunks[j].type == "fdAT"); ++j) {
      if (chunks[j].type == "fdAT") {
        EXPECT_EQ(be32(chunks[j].data.data()), expected_sequence++);
        // fdAT data begins with its own four-byte sequence number, which is checked and then
        // stripped.
        data.insert(data.end(), chunks[j].data.begin() + 4, chunks[j].data.end());
      } else {
        data.insert(data.end(), chunks[j].data.begin(), chunks[j].data.end());
      }
    }
    cairo_surface_t* part = decode_frame(chunks[0].data, w, h, data);
    ASSERT_EQ(cairo_surface_status(part), CAIRO_STATUS_SUCCESS);
    // Blend byte 1 draws over the canvas and 0 replaces the region, as an APNG player composes
    // frames.
    cairo_set_operator(cr, f[25] ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, part, x, y);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_surface_destroy(part);
    ASSERT_LT(frame, shown.size());
    // After each frame the canvas must equal the picture it stands for: pictures 0, 2 and 3, since
    // picture 1 repeats picture 0.
    EXPECT_TRUE(same_pixels(canvas, shown[frame])) << "frame " << frame;
    if (frame > 0) {
      // Later frames must store a region under 40 by 30 = 1200 pixels, as each differs from the
      // one before only around the square.
      EXPECT_LT(w * h, 40u * 30u) << "only the changed part is stored";
    }
    ++frame;
  }
  EXPECT_EQ(frame, 3u);
  // The merged repeat gives the first frame a delay of 2, while the others keep 1.
  EXPECT_EQ(delays, (std::vector<int>{2, 1, 1}));
  cairo_destroy(cr);
  cairo_surface_destroy(canvas);
  for (auto* p : pictures) cairo_surface_destroy(p);
  std::filesystem::remove(path);
}

// Compressed on the caller's thread and by a pool of workers.
TEST(ApngWriter, FramesDecodeBackToThePictures) {
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    frames_decode_back(workers);
  }
}

TEST(ApngWriter, UnwritablePathIsOneLine) {
  // A path in a missing directory, a zero second argument and zero workers each throw
  // AnimationError.
  EXPECT_THROW(ApngWriter("/nonexistent/dir/x.apng", 10), AnimationError);
  EXPECT_THROW(ApngWriter("/tmp/x.apng", 0), AnimationError);
  EXPECT_THROW(ApngWriter("/tmp/x.apng", 10, 0), AnimationError);
}

}  // namespace
}  // namespace gh
