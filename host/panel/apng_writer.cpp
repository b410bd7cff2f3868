/*
 * Writes an animated PNG from Cairo ARGB32 pictures: each picture is compared with the one before,
 * and the rectangle of changed pixels becomes straight-alpha RGBA rows compressed with zlib.
 * Compression runs on the caller's thread with one worker, or on a pool of threads fed through
 * jobs_ under mutex_, each job returning its bytes through a promise. pending_ keeps frames in
 * order so they are written in order, and a picture equal to the last only lengthens the newest
 * pending frame. Pixel buffers go back through spare_pixels_ for reuse. finish() writes what is
 * pending and IEND, then seeks back to patch acTL's frame count; the destructor calls it when
 * needed and joins the workers.
 */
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

// The table-driven CRC that every PNG chunk carries over its type and data; the table is built
// once, on first use, and callers invert the result to finish it.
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

// Big-endian, as PNG stores its integers.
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
  // Traced: a = 128 and c = 64 give (16320 + 64) / 128 = 128; min keeps c > a within 255, and row
  // 0 stays all zero.
  static const auto table = [] {
    std::array<std::array<uint8_t, 256>, 256> t{};
    for (uint32_t a = 1; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) t[a][c] = uint8_t(std::min(255u, (c * 255 + a / 2) / a));
    return t;
  }();
  return table;
}

}  // namespace

// The part as compressed PNG image data: RGBA rows, each with filter byte
// 0, unpremultiplied from Cairo's premultiplied pixels. Every frame is
// written this way so all frames share the one RGBA header.
std::vector<uint8_t> ApngWriter::compress(const Part& part, Scratch& scratch) {
  const auto& straight = unpremultiplied();
  // Each row is one filter byte plus four bytes a pixel: a 10x3 part needs 3 * (1 + 40) = 123
  // bytes.
  const size_t raw_size = size_t(part.height) * (1 + size_t(part.width) * 4);
  // Scratch buffers only grow, so one worker's later frames reuse them.
  if (scratch.raw.size() < raw_size) scratch.raw.resize(raw_size);
  uint8_t* out = scratch.raw.data();
  const uint32_t* pixel = part.pixels.data();
  for (int y = 0; y < part.height; ++y) {
    *out++ = 0;
    for (int x = 0; x < part.width; ++x, out += 4) {
      const uint32_t p = *pixel++;
      // A Cairo ARGB32 pixel read as a native 32-bit word holds alpha in the top byte, then red,
      // green and blue.
      const uint32_t a = p >> 24;
      const uint8_t r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
      // Opaque pixels need no lookup; alpha 0 maps every channel to 0, so transparent pixels come
      // out as four zero bytes.
      if (a == 255) {
        out[0] = r, out[1] = g, out[2] = b;
      } else {
        const auto& column = straight[a];
        out[0] = column[r], out[1] = column[g], out[2] = column[b];
      }
      out[3] = uint8_t(a);
    }
  }
  // compressBound is the worst-case size, so compress2 has room; `size` comes back holding the
  // real length.
  uLongf size = compressBound(uLong(raw_size));
  if (scratch.compressed.size() < size) scratch.compressed.resize(size);
  if (compress2(scratch.compressed.data(), &size, scratch.raw.data(), uLong(raw_size),
                compression_level) != Z_OK)
    throw AnimationError("cannot compress animation frame");
  // Copies just the compressed bytes, leaving scratch free for the next frame.
  return std::vector<uint8_t>(scratch.compressed.begin(), scratch.compressed.begin() + size);
}

// Each worker keeps its own Scratch; it returns only when stopping and the queue is empty, so jobs
// queued before stop_workers are still compressed.
void ApngWriter::work() {
  Scratch scratch;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job.data.set_value(compress(job.part, scratch));
    } catch (...) {
      // The exception travels through the promise and is rethrown by write_front's get().
      job.data.set_exception(std::current_exception());
    }
    std::lock_guard lock(mutex_);
    // The part's buffer goes back for changes() to reuse.
    spare_pixels_.push_back(std::move(job.part.pixels));
  }
}

void ApngWriter::stop_workers() {
  {
    // Setting stopping_ under the lock means a worker cannot miss the wake-up between checking and
    // sleeping.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

ApngWriter::ApngWriter(const std::string& path, int fps, int workers)
    : path_(path), fps_(fps), workers_(workers) {
  // fps becomes every fcTL's 16-bit delay denominator.
  if (fps <= 0 || fps > 1000) throw AnimationError("frame rate must be 1 to 1000");
  if (workers < 1) throw AnimationError("an animation needs at least one worker");
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) throw AnimationError(path + ": cannot write animation");
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out_.write(reinterpret_cast<const char*>(signature), 8);
  // With one worker no thread starts and add_frame compresses on the caller's thread.
  if (workers > 1)
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ApngWriter::~ApngWriter() {
  if (!finished_) {
    try {
      // A destructor must not throw, so finish()'s errors are dropped here; the workers are joined
      // either way.
      finish();
    } catch (...) {
    }
  }
  stop_workers();
}

// A chunk is the data length, the type, the data, and the CRC of type and data; the length counts
// only the data.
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
ApngWriter::Part ApngWriter::changes(cairo_surface_t* picture) {
  // The flush makes Cairo's pending drawing land in the data before it is read.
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
    // The first picture sets the size, and every pixel of it counts as changed.
    previous_.assign(size_t(width) * height, 0);
  } else if (width != width_ || height != height_) {
    throw AnimationError("animation frames differ in size");
  }
  auto pixel = [&](int col, int row) {
    return reinterpret_cast<const uint32_t*>(data + size_t(row) * stride)[col];
  };
  // The bounding box of changed pixels: a change at (5, 2) and one at (7, 4) give a 3x3 part at
  // (5, 2); if nothing changed x1 stays -1 and the part is empty.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (first || pixel(col, row) != previous_[size_t(row) * width + col]) {
        x0 = std::min(x0, col);
        x1 = std::max(x1, col);
        y0 = std::min(y0, row);
        y1 = std::max(y1, row);
      }
  Part part;
  if (x1 < 0) return part;
  part.x = x0;
  part.y = y0;
  // The first frame is the whole canvas, written with source blending.
  part.blend_over = !first;
  part.width = x1 - x0 + 1;
  part.height = y1 - y0 + 1;
  {
    std::lock_guard lock(mutex_);
    if (!spare_pixels_.empty()) {
      part.pixels = std::move(spare_pixels_.back());
      spare_pixels_.pop_back();
    }
  }
  // resize keeps a reused buffer's capacity.
  part.pixels.resize(size_t(part.width) * part.height);
  uint32_t* dst = part.pixels.data();
  for (int row = 0; row < part.height; ++row)
    for (int col = 0; col < part.width; ++col) {
      const uint32_t now = pixel(x0 + col, y0 + row);
      uint32_t& before = previous_[size_t(y0 + row) * width + x0 + col];
      *dst++ = (first || now != before) ? now : 0;
      // Only the rectangle is copied into previous_; the pixels outside it were equal already.
      before = now;
    }
  return part;
}

void ApngWriter::add_frame(cairo_surface_t* picture) {
  Part part = changes(picture);
  if (part.pixels.empty()) {
    // A picture with no change adds a tick to the newest pending frame instead of a frame of its
    // own.
    if (!pending_.empty()) ++pending_.back().ticks;
    return;
  }
  std::promise<std::vector<uint8_t>> data;
  Pending frame{
      .data = data.get_future().share(),
      .width = part.width,
      .height = part.height,
      .x = part.x,
      .y = part.y,
      .over = part.blend_over,
  };
  if (threads_.empty()) {
    // Without workers, compress's exception reaches the caller before the frame is kept.
    data.set_value(compress(part, scratch_));
  } else {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::move(part), std::move(data)});
    }
    queued_.notify_one();
  }
  pending_.push_back(std::move(frame));
  // The frames before the newest have their final display times; write
  // them once enough are waiting to keep every worker busy.
  while (pending_.size() > size_t(2 * workers_)) write_front();
}

void ApngWriter::write_front() {
  const Pending frame = std::move(pending_.front());
  pending_.pop_front();
  // get() waits for that frame's compression and rethrows a worker's exception.
  const std::vector<uint8_t>& data = frame.data.get();
  if (frames_written_ == 0) {
    // The canvas: the first frame is the whole picture, 8-bit RGBA.
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, uint32_t(frame.width));
    put_u32(ihdr, uint32_t(frame.height));
    // Bit depth 8, colour type 6 (RGBA), then default compression and filter, no interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    // acTL's offset is kept so finish() can overwrite it in place.
    actl_position_ = out_.tellp();
    std::vector<uint8_t> actl;
    put_u32(actl, 0);  // frame count, patched by finish()
    put_u32(actl, 0);  // loop forever
    chunk("acTL", actl);
  }
  std::vector<uint8_t> fctl;
  // fcTL and fdAT share one sequence counter, each taking the next number.
  put_u32(fctl, sequence_++);
  put_u32(fctl, uint32_t(frame.width));
  put_u32(fctl, uint32_t(frame.height));
  put_u32(fctl, uint32_t(frame.x));
  put_u32(fctl, uint32_t(frame.y));
  // The delay is ticks / fps seconds, e.g. 3 ticks at 30 fps is 0.1 s, capped at 65535 ticks.
  put_u16(fctl, uint16_t(std::min(frame.ticks, 65535)));
  put_u16(fctl, uint16_t(fps_));
  fctl.push_back(0);  // dispose: none
  fctl.push_back(frame.over ? 1 : 0);  // blend: over the frame before, or source
  chunk("fcTL", fctl);
  if (frames_written_ == 0) {
    // The first frame's data is IDAT, so viewers without animation still show it.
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
  // Set first, so the destructor does not call finish() again after it throws.
  finished_ = true;
  while (!pending_.empty()) write_front();
  if (frames_written_ == 0) throw AnimationError(path_ + ": no frames to write");
  chunk("IEND", {});
  // Patch the frame count into acTL now that repeats have been merged.
  std::vector<uint8_t> actl;
  // Rebuilt whole at the same 20 bytes (length, type, count, loops, CRC), so it exactly covers the
  // original.
  put_u32(actl, 8);
  actl.insert(actl.end(), {'a', 'c', 'T', 'L'});
  put_u32(actl, uint32_t(frames_written_));
  put_u32(actl, 0);
  put_u32(actl, crc32(actl.data() + 4, 12) ^ 0xFFFFFFFFu);
  out_.seekp(actl_position_);
  out_.write(reinterpret_cast<const char*>(actl.data()), std::streamsize(actl.size()));
  out_.close();
  // close() flushes, and an earlier failed write also shows in the stream's state.
  if (!out_) throw AnimationError(path_ + ": writing the animation failed");
}

}  // namespace gh
