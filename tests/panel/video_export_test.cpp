// fly's outputs: the extension picks the format, every video decodes with
// FFmpeg's own decoders to the frames flown, files do not depend on the
// threads that wrote them, outputs appear only when complete, and -o -
// writes to standard output.
#include <gtest/gtest.h>
#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <string>

#include "tests/support/gaugehost_runs.h"

namespace gh {
namespace {

namespace fs = std::filesystem;

const std::string fly = gauge_test::gaugehost + " fly -c " + GAUGE_DIST_DIR + "/panel.cfg";

using gauge_test::exit_code_of;
using gauge_test::file_text;
using gauge_test::scratch_dir;

struct Decoded {
  std::string codec;
  int width = 0, height = 0, frames = 0;
};

// Decodes every frame of the file's video stream.
Decoded decode(const fs::path& file) {
  Decoded out;
  AVFormatContext* container = nullptr;
  if (avformat_open_input(&container, file.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(container, nullptr);
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream >= 0 && decoder) {
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, container->streams[stream]->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) == 0) {
      out.codec = decoder->name;
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
          ++out.frames;
          out.width = frame->width;
          out.height = frame->height;
        }
      };
      while (av_read_frame(container, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0) receive();
        av_packet_unref(packet);
      }
      avcodec_send_packet(codec, nullptr);
      receive();
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
    avcodec_free_context(&codec);
  }
  avformat_close_input(&container);
  return out;
}

TEST(FlyOutput, TheExtensionPicksTheFormatAndEveryVideoDecodes) {
  // 30 scenario seconds per animation second at 10 per second: 200 frames.
  struct Case {
    const char* file;
    const char* codec;
    int width, height;
  } cases[] = {
      {"flight.mp4", "h264", 400, 224},
      {"flight.webm", "vp9", 400, 224},
      {"flight.gif", "gif", 401, 225},
      {"flight.MP4", "h264", 400, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = scratch_dir() / c.file;
    ASSERT_EQ(exit_code_of(fly + " --speed 30 --fps 10 --width 401 -o " + file.string() + " 2>/dev/null"), 0);
    const Decoded d = decode(file);
    EXPECT_EQ(d.codec.substr(0, 4), std::string(c.codec).substr(0, 4)) << d.codec;
    EXPECT_EQ(d.frames, 200) << d.codec;
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
  }
}

// Pictures are compressed on several threads: a file is the same byte for
// byte whatever the number of workers and cores. Each format is flown with
// its default workers, and on one core with one worker; animated PNG also
// with three workers (several even where the machine has one core).
TEST(FlyOutput, FilesDoNotDependOnWorkersOrCores) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int core = 0;
  while (!CPU_ISSET(core, &allowed)) ++core;
  const std::string one_core = "taskset -c " + std::to_string(core) + " ";
  const std::string flight = " --speed 60 --fps 10 --width 401 -o ";
  struct Case {
    const char* file;
    std::string other_run;  // prefix, options
    std::string options;
  };
  const Case cases[] = {
      {"same.apng", one_core, " --jobs 1"},
      {"same.apng", "", " --jobs 3"},
      {"same.mp4", one_core, " --jobs 1"},
      {"same.webm", one_core, " --jobs 1"},
      {"same.gif", one_core, " --jobs 1"},
  };
  const fs::path dir = scratch_dir() / "workers";
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other_run + c.file + c.options);
    const fs::path usual = dir / ("usual_" + std::string(c.file));
    const fs::path other = dir / ("other_" + std::string(c.file));
    ASSERT_EQ(exit_code_of(fly + flight + usual.string() + " 2>/dev/null"), 0);
    ASSERT_EQ(exit_code_of(c.other_run + fly + flight + other.string() + c.options + " 2>/dev/null"), 0);
    const std::string bytes = file_text(usual);
    EXPECT_GT(bytes.size(), 10000u);
    EXPECT_TRUE(bytes == file_text(other)) << "the files differ";
  }
}

TEST(FlyOutput, UnknownFormatsAreOneLineAndWriteNothing) {
  for (const char* name : {"flight.avi", "flight", "flight.mp4 --format mov"}) {
    SCOPED_TRACE(name);
    const fs::path err = scratch_dir() / "err";
    EXPECT_EQ(exit_code_of(fly + " -o " + (scratch_dir() / name).string() + " 2>" + err.string()), 2);
    const std::string message = file_text(err);
    EXPECT_EQ(message.rfind("gaugehost: fly: ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  for (const auto& entry : fs::directory_iterator(scratch_dir()))
    EXPECT_EQ(entry.path().filename(), "err");
}

TEST(FlyOutput, StandardOutputAndNoPartialFileOnInterrupt) {
  const fs::path out = scratch_dir() / "stdout.apng";
  ASSERT_EQ(exit_code_of(fly + " --speed 300 -o - > " + out.string() + " 2>/dev/null"), 0);
  EXPECT_EQ(file_text(out).substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists("-"));

  // A long flight interrupted: neither the file nor a temporary is left.
  const fs::path target = scratch_dir() / "interrupted" / "long.mp4";
  fs::create_directories(target.parent_path());
  // The signal goes once the temporary exists, so the handler is in place
  // however slowly the machine starts the program (a background job starts
  // with SIGINT ignored until the program sets its own handler).
  const std::string dir = target.parent_path().string();
  const int code = exit_code_of("(" + fly + " --speed 1 -o " + target.string() +
                       " 2>/dev/null & pid=$!; for i in $(seq 600); do [ -n \"$(ls -A " + dir +
                       ")\" ] && break; sleep 0.1; done; kill -INT $pid; wait $pid)");
  EXPECT_EQ(code, 130);
  EXPECT_TRUE(fs::is_empty(target.parent_path()));
}

}  // namespace
}  // namespace gh
