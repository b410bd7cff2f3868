/*
 * Encodes a series of same-sized Cairo image surfaces into an MP4 (H.264), WebM (VP9) or GIF file
 * through FFmpeg. The constructor builds the container, encoder, frame and converter in State,
 * opens the file and writes its header. add_frame then converts each picture to the encoder's
 * pixels and sends it, and finish flushes the encoder and writes the trailer. Packets are written
 * to the container as the encoder produces them. Library log output goes to a process-wide
 * callback that keeps only the last error line, which fail appends to the exception message.
 */
#include "host/panel/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace gh {
namespace {

// Threads each video encoder runs (see where it is set).
constexpr int encoder_threads = 8;

// av_strerror fills the buffer with text for an FFmpeg error code; the buffer starts zeroed, so it
// is terminated even when nothing is written.
std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The encoders' own log (x264 prints its settings and statistics on every
// file) stays quiet; its last error line is kept for the message of a
// failure.
std::mutex encoder_log_mutex;
std::string last_encoder_error;

void keep_encoder_errors(void* owner, int level, const char* format, va_list args) {
  // FFmpeg levels above AV_LOG_ERROR are less severe (warnings, info, debug), so they are dropped,
  // and the default printing never happens.
  if (level > AV_LOG_ERROR) return;
  char line[512] = {};
  int print_prefix = 1;
  // print_prefix set to 1 makes the formatted line include the logging context's prefix.
  av_log_format_line2(owner, level, format, args, line, sizeof line, &print_prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return;
  std::lock_guard lock(encoder_log_mutex);
  last_encoder_error = std::move(text);
}

void quiet_encoder_log() {
  static std::once_flag once;
  // The log callback is process-wide, so it is installed only once, even when several writers are
  // built, from any thread.
  std::call_once(once, [] { av_log_set_callback(keep_encoder_errors); });
}

std::string take_encoder_error() {
  std::lock_guard lock(encoder_log_mutex);
  // The error is returned and cleared together, so a message is reported at most once.
  return std::exchange(last_encoder_error, std::string());
}

// The GIF palette: a 6x6x6 cube and 40 greys, and for every 5-bit RGB
// triple the nearest entry.
struct GifPalette {
  // 216 cube entries (r, g, b in steps of 51, from 0 to 255) and 40 greys fill all 256 slots.
  std::array<uint32_t, 256> colours{};
  std::vector<uint8_t> nearest = std::vector<uint8_t>(32 * 32 * 32);

  GifPalette() {
    int n = 0;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          colours[n++] = 0xFF000000u | uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51);
    for (int i = 0; i < 40; ++i) {
      // The greys run from (1 * 255 / 41) rounded, which is 6, to (40 * 255 / 41) rounded, which
      // is 249; black and white come from the cube.
      const uint32_t v = uint32_t(std::lround((i + 1) * 255.0 / 41));
      colours[n++] = 0xFF000000u | v << 16 | v << 8 | v;
    }
    for (int r = 0; r < 32; ++r)
      for (int g = 0; g < 32; ++g)
        for (int b = 0; b < 32; ++b) {
          // A 5-bit channel is widened back to 0 to 255, e.g. 31 becomes 255 and 16 becomes 131.
          const int R = r * 255 / 31, G = g * 255 / 31, B = b * 255 / 31;
          int best = 0, best_d = 1 << 30;
          for (int i = 0; i < 256; ++i) {
            const int dr = int(colours[i] >> 16 & 0xFF) - R, dg = int(colours[i] >> 8 & 0xFF) - G,
                      db = int(colours[i] & 0xFF) - B;
            // The squared distance weights green most and blue least. Ties keep the lower index,
            // because only a smaller distance replaces the best.
            const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < best_d) best_d = d, best = i;
          }
          nearest[size_t(r << 10 | g << 5 | b)] = uint8_t(best);
        }
  }
};

// The palette, with its 32768-entry search, is built once on first use; static local
// initialisation is thread-safe.
const GifPalette& gif_palette() {
  static const GifPalette palette;
  return palette;
}

}  // namespace

std::optional<VideoFormat> video_format_for(const std::string& extension) {
  if (extension == "mp4") return VideoFormat::mp4;
  if (extension == "webm") return VideoFormat::webm;
  if (extension == "gif") return VideoFormat::gif;
  return std::nullopt;
}

struct VideoWriter::State {
  std::string path;
  VideoFormat format;
  int width = 0, height = 0;  // of the pictures
  AVFormatContext* container = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  // The picture is read directly as the output file changes, so finished keeps finish from running
  // twice.
  bool header_written = false, finished = false;

  [[noreturn]] void fail(const std::string& what, int code = 0) const {
    const std::string encoder = take_encoder_error();
    throw VideoError(path + ": " + what + (code ? " (" + av_error(code) + ")" : "") +
                     (encoder.empty() ? "" : ": " + encoder));
  }

  void drain(bool flushing) {
    for (;;) {
      int r = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder needs more input. AVERROR_EOF while flushing means every packet
      // has been taken.
      if (r == AVERROR(EAGAIN) || (flushing && r == AVERROR_EOF)) return;
      if (r < 0) fail("encoding failed", r);
      // Each picture lasts one frame; without a duration MP4 ends the
      // video where the last picture starts and players drop it.
      if (packet->duration == 0) packet->duration = 1;
      // Packet times are in the codec's 1/fps units, and the container may pick its own stream
      // time base when the header is written, so each packet is rescaled before writing.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(container, packet);
      if (r < 0) fail("writing the video failed", r);
    }
  }

  // The FFmpeg free functions used here accept null pointers, so a State left half-built by a
  // failing constructor is released too. The file is closed here if finish did not close it.
  ~State() {
    if (convert) sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (container) {
      if (container->pb) avio_closep(&container->pb);
      avformat_free_context(container);
    }
  }
};

VideoWriter::VideoWriter(const std::string& path, VideoFormat format, int fps, int width,
                         int height)
    : s_(std::make_unique<State>()) {
  quiet_encoder_log();
  // Fields are set before any possible fail, so every message carries the path.
  take_encoder_error();  // a message from an earlier file is not about this one
  State& s = *s_;
  s.path = path;
  s.format = format;
  s.width = width;
  s.height = height;
  const bool gif = format == VideoFormat::gif;
  // YUV 4:2:0 needs even dimensions, so one odd column or row is dropped, e.g. 641 x 481 becomes
  // 640 x 480. s.width and s.height keep the picture's size for add_frame's check.
  const int w = gif ? width : width & ~1, h = gif ? height : height & ~1;
  if (w < 2 || h < 2) s.fail("the picture is too small for a video");
  const char* container_name = gif ? "gif" : format == VideoFormat::mp4 ? "mp4" : "webm";
  int r = avformat_alloc_output_context2(&s.container, nullptr, container_name, path.c_str());
  if (r < 0 || !s.container) s.fail("cannot make a video container", r);
  // No random identifiers or version strings in the file (WebM's segment
  // id would otherwise differ on every run).
  s.container->flags |= AVFMT_FLAG_BITEXACT;

  const AVCodec* encoder =
      gif ? avcodec_find_encoder(AV_CODEC_ID_GIF)
          : avcodec_find_encoder_by_name(format == VideoFormat::mp4 ? "libx264" : "libvpx-vp9");
  if (!encoder && !gif)
    encoder = avcodec_find_encoder(format == VideoFormat::mp4 ? AV_CODEC_ID_H264 : AV_CODEC_ID_VP9);
  if (!encoder) s.fail(std::string("this FFmpeg has no ") + container_name + " encoder");
  s.stream = avformat_new_stream(s.container, nullptr);
  s.codec = avcodec_alloc_context3(encoder);
  if (!s.stream || !s.codec) s.fail("out of memory");
  s.codec->width = w;
  s.codec->height = h;
  s.codec->time_base = AVRational{1, fps};
  s.codec->framerate = AVRational{fps, 1};
  s.codec->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  // A fixed number of encoder threads, not one per core: the encoders'
  // output depends on their thread count, and a file must not depend on
  // the machine (or the cores it lets us use) that wrote it.
  s.codec->thread_count = encoder_threads;
  // A keyframe at least every 10 seconds of video, e.g. every 300 frames at 30 fps.
  if (!gif) s.codec->gop_size = 10 * fps;
  if (format == VideoFormat::mp4) {
    av_opt_set(s.codec->priv_data, "preset", "medium", 0);
    av_opt_set(s.codec->priv_data, "crf", "28", 0);
    av_opt_set(s.codec->priv_data, "tune", "animation", 0);
  } else if (format == VideoFormat::webm) {
    // A bit rate of 0 lets the crf value alone set the quality for the VP9 encoder.
    s.codec->bit_rate = 0;
    av_opt_set(s.codec->priv_data, "crf", "36", 0);
    av_opt_set(s.codec->priv_data, "deadline", "good", 0);
    av_opt_set(s.codec->priv_data, "cpu-used", "4", 0);
    av_opt_set_int(s.codec->priv_data, "row-mt", 1, 0);
  }
  // Containers such as MP4 want the codec's headers stored once, out of band, rather than in the
  // stream.
  if (s.container->oformat->flags & AVFMT_GLOBALHEADER)
    s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(s.codec, encoder, nullptr);
  if (r < 0) s.fail(std::string("cannot open the ") + encoder->name + " encoder", r);
  r = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  if (r < 0) s.fail("cannot set the stream up", r);
  // The stream starts with the codec's time base; drain rescales in case writing the header
  // changes it.
  s.stream->time_base = s.codec->time_base;

  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.packet) s.fail("out of memory");
  s.frame->format = s.codec->pix_fmt;
  s.frame->width = w;
  s.frame->height = h;
  r = av_frame_get_buffer(s.frame, 0);
  if (r < 0) s.fail("out of memory", r);
  if (!gif) {
    s.convert = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                               nullptr, nullptr, nullptr);
    if (!s.convert) s.fail("cannot convert pictures to the video's colours");
  }
  // Formats flagged AVFMT_NOFILE do their own I/O, so no file is opened for them.
  if (!(s.container->oformat->flags & AVFMT_NOFILE)) {
    r = avio_open(&s.container->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) s.fail("cannot write", r);
  }
  r = avformat_write_header(s.container, nullptr);
  if (r < 0) s.fail("cannot write the video header", r);
  s.header_written = true;
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::add_frame(cairo_surface_t* picture) {
  State& s = *s_;
  // Cairo needs a flush before its pixel data is read directly.
  cairo_surface_flush(picture);
  if (cairo_image_surface_get_width(picture) != s.width ||
      cairo_image_surface_get_height(picture) != s.height)
    s.fail("frames must all have one size");
  const uint8_t* pixels = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  // The encoder may still hold a reference to the previous frame's buffers, so new ones are made
  // if needed before writing into them.
  int r = av_frame_make_writable(s.frame);
  if (r < 0) s.fail("out of memory", r);
  if (s.convert) {
    const uint8_t* planes[1] = {pixels};
    const int strides[1] = {stride};
    sws_scale(s.convert, planes, strides, 0, s.frame->height, s.frame->data, s.frame->linesize);
  } else {
    const GifPalette& palette = gif_palette();
    // For PAL8 frames, plane 1 holds the 256-entry palette, 4 bytes per entry.
    std::memcpy(s.frame->data[1], palette.colours.data(), 256 * 4);
    for (int y = 0; y < s.frame->height; ++y) {
      const uint32_t* in = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * stride);
      uint8_t* out = s.frame->data[0] + size_t(y) * s.frame->linesize[0];
      for (int x = 0; x < s.frame->width; ++x) {
        const uint32_t p = in[x];
        // The top 5 bits of the red, green and blue bytes (bits 16-23, 8-15, 0-7) form the index
        // into nearest.
        out[x] = palette.nearest[(p >> 19 & 0x1F) << 10 | (p >> 11 & 0x1F) << 5 | (p >> 3 & 0x1F)];
      }
    }
  }
  // Timestamps count frames, so with a 1/fps time base each picture lasts one frame.
  s.frame->pts = frames_;
  r = avcodec_send_frame(s.codec, s.frame);
  if (r < 0) s.fail("encoding failed", r);
  s.drain(false);
  ++frames_;
}

void VideoWriter::finish() {
  State& s = *s_;
  if (s.finished) return;
  // finished is set before anything can fail, so a failed finish is not retried and writes nothing
  // more.
  s.finished = true;
  if (frames_ == 0) s.fail("no frames to write");
  // A null frame puts the encoder into flush mode; drain(true) then collects what it still holds.
  int r = avcodec_send_frame(s.codec, nullptr);
  if (r < 0) s.fail("encoding failed", r);
  s.drain(true);
  r = av_write_trailer(s.container);
  if (r < 0) s.fail("writing the video failed", r);
  if (s.container->pb) {
    // The file is closed here so that errors writing the final bytes are reported; avio_closep
    // also clears pb, so the destructor does not close it again.
    r = avio_closep(&s.container->pb);
    if (r < 0) s.fail("writing the video failed", r);
  }
}

}  // namespace gh
