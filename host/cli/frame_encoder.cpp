/*
 * Passes rendered pictures to a writer thread that builds an animated PNG or a video file. add
 * blocks while eight pictures are queued. The thread takes them in order, creates the writer from
 * the first picture, and returns each written surface to a pool that spare hands back for reuse.
 * One mutex guards the queue, the pool, the closing flag and the error, and one condition variable
 * wakes both sides. A writer error is stored and rethrown by add or finish.
 */
#include "host/cli/frame_encoder.h"

#include <sched.h>

#include <algorithm>

#include "host/panel/apng_writer.h"
#include "host/panel/video_writer.h"

namespace gh::cli {
namespace {

// Pictures waiting for the writer; enough to keep it busy, few enough to
// bound memory.
constexpr size_t max_queued = 8;

}  // namespace

std::string output_format_for(const std::string& extension) {
  if (extension == "apng" || extension == "png") return "apng";
  if (video_format_for(extension)) return extension;
  return "";
}

int FrameEncoder::default_workers() {
  cpu_set_t cores;
  // Counts the cores this process's affinity mask allows, which can be fewer than the machine has.
  // If that call fails it uses hardware_concurrency; either way the result is at least 1.
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

FrameEncoder::FrameEncoder(const std::string& path, const std::string& format, int fps,
                           int workers)
    : path_(path), format_(format), fps_(fps), workers_(workers) {
  thread_ = std::thread([this] { run(); });
}

FrameEncoder::~FrameEncoder() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Queued pictures are dropped, so destruction stops the thread after the picture in hand.
    // finish is the path that writes them all.
    queue_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

render::Surface FrameEncoder::spare() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return nullptr;
  render::Surface out = std::move(spare_.back());
  spare_.pop_back();
  return out;
}

void FrameEncoder::add(render::Surface picture) {
  std::unique_lock lock(mutex_);
  // A stored writer error also releases a waiting producer, which rethrows it instead of blocking
  // on a queue no one drains.
  changed_.wait(lock, [&] { return queue_.size() < max_queued || error_; });
  if (error_) std::rethrow_exception(error_);
  queue_.push_back(std::move(picture));
  changed_.notify_all();
}

int FrameEncoder::finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (error_) std::rethrow_exception(error_);
  return frames_;
}

void FrameEncoder::run() {
  try {
    std::unique_ptr<ApngWriter> apng;
    std::unique_ptr<VideoWriter> video;
    for (;;) {
      render::Surface picture;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
        // The queue is empty here only when closing, so every picture queued before finish is
        // written first.
        if (queue_.empty()) break;
        picture = std::move(queue_.front());
        queue_.pop_front();
      }
      changed_.notify_all();
      // The writer is created lazily because a video writer needs the width and height of the
      // first picture.
      if (!apng && !video) {
        if (format_ == "apng")
          apng = std::make_unique<ApngWriter>(path_, fps_, workers_);
        else
          video = std::make_unique<VideoWriter>(
              path_, *video_format_for(format_), fps_,
              cairo_image_surface_get_width(picture.get()),
              cairo_image_surface_get_height(picture.get()));
      }
      if (apng) apng->add_frame(picture.get());
      else video->add_frame(picture.get());
      std::lock_guard lock(mutex_);
      if (spare_.size() < max_queued) spare_.push_back(std::move(picture));
    }
    if (apng) {
      apng->finish();
      frames_ = apng->frames_written();
    } else if (video) {
      video->finish();
      frames_ = video->frames_written();
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    error_ = std::current_exception();
    queue_.clear();
  }
  changed_.notify_all();
}

}  // namespace gh::cli
