#include "panel/apng_writer.h"

#include <array>
#include <cstring>

namespace gh {
namespace {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
void put_u16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}
uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

cairo_status_t append_bytes(void* closure, const unsigned char* data,
                            unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct PngChunk {
  std::string type;
  const uint8_t* data;
  uint32_t size;
};

// The chunks of a PNG that Cairo wrote (trusted input, still bounds-checked).
std::vector<PngChunk> chunks_of(const std::vector<uint8_t>& png) {
  std::vector<PngChunk> out;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t size = get_u32(&png[at]);
    if (size > png.size() - at - 12) throw AnimationError("encoded frame is truncated");
    out.push_back({std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
                   &png[at + 8], size});
    at += 12 + size;
  }
  return out;
}

}  // namespace

ApngWriter::ApngWriter(const std::string& path, int fps) : path_(path), fps_(fps) {
  if (fps <= 0 || fps > 1000) throw AnimationError("frame rate must be 1 to 1000");
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) throw AnimationError(path + ": cannot write animation");
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out_.write(reinterpret_cast<const char*>(signature), 8);
}

ApngWriter::~ApngWriter() {
  if (!finished_) {
    try {
      finish();
    } catch (...) {
    }
  }
}

void ApngWriter::chunk(const char type[4], const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes;
  put_u32(bytes, uint32_t(data.size()));
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  put_u32(bytes, crc32(bytes.data() + 4, bytes.size() - 4) ^ 0xFFFFFFFFu);
  out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void ApngWriter::add_frame(cairo_surface_t* picture) {
  std::vector<uint8_t> png;
  if (cairo_surface_write_to_png_stream(picture, append_bytes, &png) != CAIRO_STATUS_SUCCESS)
    throw AnimationError("cannot encode animation frame");
  if (!pending_png_.empty() && png == pending_png_) {
    ++pending_ticks_;
    return;
  }
  flush_pending();
  pending_png_ = std::move(png);
  pending_ticks_ = 1;
}

void ApngWriter::flush_pending() {
  if (pending_png_.empty()) return;
  auto chunks = chunks_of(pending_png_);
  const PngChunk* ihdr = nullptr;
  for (const auto& c : chunks) if (c.type == "IHDR") ihdr = &c;
  if (!ihdr || ihdr->size != 13) throw AnimationError("encoded frame has no header");
  if (frames_written_ == 0) {
    chunk("IHDR", std::vector<uint8_t>(ihdr->data, ihdr->data + 13));
    actl_position_ = out_.tellp();
    std::vector<uint8_t> actl;
    put_u32(actl, 0);  // frame count, patched by finish()
    put_u32(actl, 0);  // loop forever
    chunk("acTL", actl);
  }
  std::vector<uint8_t> fctl;
  put_u32(fctl, sequence_++);
  fctl.insert(fctl.end(), ihdr->data, ihdr->data + 8);  // width, height
  put_u32(fctl, 0);
  put_u32(fctl, 0);
  put_u16(fctl, uint16_t(std::min(pending_ticks_, 65535)));
  put_u16(fctl, uint16_t(fps_));
  fctl.push_back(0);  // dispose: none
  fctl.push_back(0);  // blend: source
  chunk("fcTL", fctl);
  for (const auto& c : chunks) {
    if (c.type != "IDAT") continue;
    if (frames_written_ == 0) {
      chunk("IDAT", std::vector<uint8_t>(c.data, c.data + c.size));
    } else {
      std::vector<uint8_t> fdat;
      put_u32(fdat, sequence_++);
      fdat.insert(fdat.end(), c.data, c.data + c.size);
      chunk("fdAT", fdat);
    }
  }
  ++frames_written_;
  pending_png_.clear();
}

void ApngWriter::finish() {
  finished_ = true;
  flush_pending();
  if (frames_written_ == 0) throw AnimationError(path_ + ": no frames to write");
  chunk("IEND", {});
  // Patch the frame count into acTL now that repeats have been merged.
  std::vector<uint8_t> actl;
  put_u32(actl, 8);
  actl.insert(actl.end(), {'a', 'c', 'T', 'L'});
  put_u32(actl, uint32_t(frames_written_));
  put_u32(actl, 0);
  put_u32(actl, crc32(actl.data() + 4, 12) ^ 0xFFFFFFFFu);
  out_.seekp(actl_position_);
  out_.write(reinterpret_cast<const char*>(actl.data()), std::streamsize(actl.size()));
  out_.close();
  if (!out_) throw AnimationError(path_ + ": writing the animation failed");
}

}  // namespace gh
