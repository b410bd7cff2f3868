// The picture side of `fly`: pictures go, in order, to a writer chosen by
// the output's extension (animated PNG, or MP4, WebM and GIF through
// FFmpeg), which runs on its own thread while the next frames are flown and
// drawn; animated PNG frames are compressed on `workers` threads, the video
// encoders add threads of their own.
#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/render/cairo_handles.h"

namespace gh::cli {

// What -o can write, by extension; "" when unknown.
std::string output_format_for(const std::string& extension);

class FrameEncoder {
 public:
  // `format`: "apng", "mp4", "webm" or "gif"; the file is `path` (a
  // temporary name; the caller renames it). `workers`: threads compressing
  // animated PNG frames (the file does not depend on it).
  FrameEncoder(const std::string& path, const std::string& format, int fps, int workers);

  // One worker per core this process may run on.
  static int default_workers();
  ~FrameEncoder();

  // A surface of a picture already written, to draw the next one into
  // (fresh memory for every picture costs page faults); null when none is
  // free yet.
  render::Surface spare();
  // Queues a picture (all of one size); rethrows a writer's error.
  void add(render::Surface picture);
  // Waits for the writer to finish the file; returns the frames it stored
  // (an animated PNG merges repeated pictures).
  int finish();

 private:
  void run();

  std::function<void(cairo_surface_t*)> add_;
  std::function<int()> finish_;
  std::string path_, format_;
  int fps_;
  int workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<render::Surface> queue_;
  std::vector<render::Surface> spare_;
  bool closing_ = false;
  std::exception_ptr error_;
  int frames_ = 0;
  std::thread thread_;
};

}  // namespace gh::cli
