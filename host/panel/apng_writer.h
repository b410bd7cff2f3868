// Writes an animated PNG from a sequence of same-sized Cairo pictures.
//
// Each picture is encoded by Cairo's own PNG writer; its IHDR opens the
// animation and its IDAT data becomes the frame's data (IDAT for the first
// frame, fdAT after). A picture identical to the one before lengthens that
// frame's display time instead of adding a frame, so still stretches of a
// flight cost nothing. Players without animation support show frame one.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh {

struct AnimationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ApngWriter {
 public:
  // fps: the rate at which add_frame is called.
  ApngWriter(const std::string& path, int fps);
  ~ApngWriter();
  void add_frame(cairo_surface_t* picture);
  // Writes the last frame and the trailer; throws AnimationError.
  void finish();
  int frames_written() const { return frames_written_; }

 private:
  void flush_pending();
  void chunk(const char type[4], const std::vector<uint8_t>& data);

  std::string path_;
  std::ofstream out_;
  int fps_;
  std::vector<uint8_t> pending_png_;
  int pending_ticks_ = 0;
  uint32_t sequence_ = 0;
  int frames_written_ = 0;
  std::streampos actl_position_ = 0;
  bool finished_ = false;
};

}  // namespace gh
