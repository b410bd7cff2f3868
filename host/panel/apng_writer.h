// Writes an animated PNG from a sequence of same-sized Cairo pictures.
//
// Every frame is stored as 8-bit RGBA image data (IDAT for the first frame,
// fdAT after). After the first frame only the changed
// pixels are stored, in the rectangle around them, blended over the frame
// before; a picture identical to the one before lengthens that frame's
// display time instead of adding a frame. Frames must be opaque ARGB32
// pictures of one size. Players without animation support show frame one.
//
// Frames are compressed on `workers` threads (each frame's data is
// compressed on its own, so the order of the work does not matter) and
// written in order: the file is the same byte for byte whatever the number
// of workers. One worker compresses on the caller's thread.
#pragma once
#include <cairo.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace gh {

struct AnimationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ApngWriter {
 public:
  // fps: the rate at which add_frame is called; workers: threads that
  // compress frames (at least 1).
  ApngWriter(const std::string& path, int fps, int workers = 1);
  ~ApngWriter();
  void add_frame(cairo_surface_t* picture);
  // Writes the last frame and the trailer; throws AnimationError.
  void finish();
  int frames_written() const { return frames_written_; }

 private:
  // A frame's changed pixels (premultiplied ARGB, rows of `width`).
  struct Part {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0, x = 0, y = 0;
    bool blend_over = false;
  };
  // A frame whose data is being compressed; its display time grows while
  // the pictures after it repeat it.
  struct Pending {
    std::shared_future<std::vector<uint8_t>> data;  // compressed image data
    int width = 0, height = 0, x = 0, y = 0;
    bool over = false;
    int ticks = 1;
  };
  struct Job {
    Part part;
    std::promise<std::vector<uint8_t>> data;
  };
  // Buffers a worker reuses from frame to frame (fresh memory for every
  // frame would cost more in page faults than the compression).
  struct Scratch {
    std::vector<uint8_t> raw, compressed;
  };

  // What changed since the previous frame (nothing: no pixels); updates
  // the copy of it.
  Part changes(cairo_surface_t* picture);
  std::vector<uint8_t> compress(const Part& part, Scratch& scratch);
  void work();
  // Writes the oldest pending frame.
  void write_front();
  void chunk(const char type[4], const std::vector<uint8_t>& data);
  void stop_workers();

  std::string path_;
  std::ofstream out_;
  int fps_;
  int workers_;
  std::deque<Pending> pending_;  // oldest first
  Scratch scratch_;  // for compressing on the caller's thread
  // The workers' queue, and the pixel buffers of parts they are done with.
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job> jobs_;
  std::vector<std::vector<uint32_t>> spare_pixels_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<uint32_t> previous_;  // the last frame's pixels
  int width_ = 0, height_ = 0;
  uint32_t sequence_ = 0;
  int frames_written_ = 0;
  std::streampos actl_position_ = 0;
  bool finished_ = false;
};

}  // namespace gh
