// Writes a sequence of same-sized Cairo pictures as a video through FFmpeg's
// libraries: H.264 in MP4, VP9 in WebM, or an animated GIF. Encoders run a
// fixed number of threads, whatever the machine, so that a file is the same
// byte for byte wherever it is written; frames keep their order.
//
// H.264 and VP9 store 4:2:0 colour, so an odd width or height loses its last
// column or row. GIF frames use one fixed palette: a 6 x 6 x 6 colour cube
// and 40 greys, each pixel its nearest entry.
#pragma once
#include <cairo.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace gh {

struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class VideoFormat { mp4, webm, gif };

// "mp4", "webm" or "gif" (lower case); nullopt for anything else.
std::optional<VideoFormat> video_format_for(const std::string& extension);

class VideoWriter {
 public:
  // Opens `path` for `format` at `fps` frames per second; throws VideoError.
  VideoWriter(const std::string& path, VideoFormat format, int fps, int width, int height);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // An ARGB32 picture of the size given at construction.
  void add_frame(cairo_surface_t* picture);
  // Flushes the encoder and writes the trailer; throws VideoError.
  void finish();
  int frames_written() const { return frames_; }

 private:
  struct State;
  std::unique_ptr<State> s_;
  int frames_ = 0;
};

}  // namespace gh
