#include "host/panel/apng_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace gh {
namespace {

// zlib's effort for frame data (1 fastest .. 9 smallest).
constexpr int compression_level = 6;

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
// Cairo's premultiplied channel c at alpha a, back to straight colour:
// (c * 255 + a / 2) / a, looked up (a = 0 gives 0).
const std::array<std::array<uint8_t, 256>, 256>& unpremultiplied() {
  static const auto table = [] {
    std::array<std::array<uint8_t, 256>, 256> t{};
    for (uint32_t a = 1; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) t[a][c] = uint8_t(std::min(255u, (c * 255 + a / 2) / a));
    return t;
  }();
  return table;
}

// The picture as compressed PNG image data: RGBA rows, each with filter
// byte 0, unpremultiplied from Cairo's premultiplied pixels. Every frame is
// written this way so all frames share the one RGBA header.
std::vector<uint8_t> image_data(cairo_surface_t* picture) {
  cairo_surface_flush(picture);
  const int w = cairo_image_surface_get_width(picture);
  const int h = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const uint8_t* data = cairo_image_surface_get_data(picture);
  const auto& straight = unpremultiplied();
  std::vector<uint8_t> raw(size_t(h) * (1 + size_t(w) * 4));
  uint8_t* out = raw.data();
  for (int y = 0; y < h; ++y) {
    *out++ = 0;
    auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x, out += 4) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      const uint8_t r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
      if (a == 255) {
        out[0] = r, out[1] = g, out[2] = b;
      } else {
        const auto& column = straight[a];
        out[0] = column[r], out[1] = column[g], out[2] = column[b];
      }
      out[3] = uint8_t(a);
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> compressed(size);
  if (compress2(compressed.data(), &size, raw.data(), uLong(raw.size()), compression_level) != Z_OK)
    throw AnimationError("cannot compress animation frame");
  compressed.resize(size);
  return compressed;
}

using SurfaceHandle = std::shared_ptr<cairo_surface_t>;

}  // namespace

ApngWriter::ApngWriter(const std::string& path, int fps, int workers)
    : path_(path), fps_(fps), workers_(workers) {
  if (fps <= 0 || fps > 1000) throw AnimationError("frame rate must be 1 to 1000");
  if (workers < 1) throw AnimationError("an animation needs at least one worker");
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

// The frame's changed pixels over a transparent rectangle around them. The
// frames are opaque pictures, so drawing this over the frame before with
// "over" blending gives the new frame exactly, and the unchanged pixels,
// all zero, cost almost nothing once compressed.
ApngWriter::RenderPart ApngWriter::changes(cairo_surface_t* picture) {
  cairo_surface_flush(picture);
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const uint8_t* data = cairo_image_surface_get_data(picture);
  if (!data || cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
    throw AnimationError("animation frame is not an ARGB picture");
  const bool first = previous_.empty();
  if (first) {
    width_ = width;
    height_ = height;
    previous_.assign(size_t(width) * height, 0);
  } else if (width != width_ || height != height_) {
    throw AnimationError("animation frames differ in size");
  }
  auto pixel = [&](int col, int row) {
    return reinterpret_cast<const uint32_t*>(data + size_t(row) * stride)[col];
  };
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (first || pixel(col, row) != previous_[size_t(row) * width + col]) {
        x0 = std::min(x0, col);
        x1 = std::max(x1, col);
        y0 = std::min(y0, row);
        y1 = std::max(y1, row);
      }
  RenderPart part;
  if (x1 < 0) return part;
  part.x = x0;
  part.y = y0;
  part.blend_over = !first;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  part.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  uint8_t* out = cairo_image_surface_get_data(part.surface);
  const int out_stride = cairo_image_surface_get_stride(part.surface);
  for (int row = 0; row < h; ++row) {
    auto* dst = reinterpret_cast<uint32_t*>(out + size_t(row) * out_stride);
    for (int col = 0; col < w; ++col) {
      const uint32_t now = pixel(x0 + col, y0 + row);
      uint32_t& before = previous_[size_t(y0 + row) * width + x0 + col];
      dst[col] = (first || now != before) ? now : 0;
      before = now;
    }
  }
  cairo_surface_mark_dirty(part.surface);
  return part;
}

void ApngWriter::add_frame(cairo_surface_t* picture) {
  RenderPart part = changes(picture);
  if (!part.surface) {
    if (!pending_.empty()) ++pending_.back().ticks;
    return;
  }
  const SurfaceHandle surface(part.surface, cairo_surface_destroy);
  Pending frame{
      .width = cairo_image_surface_get_width(part.surface),
      .height = cairo_image_surface_get_height(part.surface),
      .x = part.x,
      .y = part.y,
      .over = part.blend_over,
  };
  auto compress = [surface] { return image_data(surface.get()); };
  if (workers_ > 1) {
    frame.data = std::async(std::launch::async, compress).share();
  } else {
    std::promise<std::vector<uint8_t>> done;
    done.set_value(compress());
    frame.data = done.get_future().share();
  }
  pending_.push_back(std::move(frame));
  // The frames before the newest have their final display times; write
  // them once enough are waiting to keep every worker busy.
  while (pending_.size() > size_t(workers_)) write_front();
}

void ApngWriter::write_front() {
  const Pending frame = std::move(pending_.front());
  pending_.pop_front();
  const std::vector<uint8_t>& data = frame.data.get();
  if (frames_written_ == 0) {
    // The canvas: the first frame is the whole picture, 8-bit RGBA.
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, uint32_t(frame.width));
    put_u32(ihdr, uint32_t(frame.height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    actl_position_ = out_.tellp();
    std::vector<uint8_t> actl;
    put_u32(actl, 0);  // frame count, patched by finish()
    put_u32(actl, 0);  // loop forever
    chunk("acTL", actl);
  }
  std::vector<uint8_t> fctl;
  put_u32(fctl, sequence_++);
  put_u32(fctl, uint32_t(frame.width));
  put_u32(fctl, uint32_t(frame.height));
  put_u32(fctl, uint32_t(frame.x));
  put_u32(fctl, uint32_t(frame.y));
  put_u16(fctl, uint16_t(std::min(frame.ticks, 65535)));
  put_u16(fctl, uint16_t(fps_));
  fctl.push_back(0);  // dispose: none
  fctl.push_back(frame.over ? 1 : 0);  // blend: over the frame before, or source
  chunk("fcTL", fctl);
  if (frames_written_ == 0) {
    chunk("IDAT", data);
  } else {
    std::vector<uint8_t> fdat;
    put_u32(fdat, sequence_++);
    fdat.insert(fdat.end(), data.begin(), data.end());
    chunk("fdAT", fdat);
  }
  ++frames_written_;
}

void ApngWriter::finish() {
  finished_ = true;
  while (!pending_.empty()) write_front();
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
