#include <unistd.h>

#include <cstdio>

#include "progress_bar.h"

namespace gh::cli {

ProgressBar::ProgressBar(long total) : total_(total > 0 ? total : 1), terminal_(isatty(2)) {}

void ProgressBar::show(long done) {
  const int percent = int(100 * done / total_);
  if (terminal_) {
    constexpr int width = 40;
    const int filled = int(width * done / total_);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% frame %ld/%ld", filled,
                 "########################################", width - filled, "", percent,
                 done, total_);
    std::fflush(stderr);
  } else if (percent / 10 != last_tenth_) {
    last_tenth_ = percent / 10;
    std::fprintf(stderr, "%3d%% frame %ld/%ld\n", percent, done, total_);
  }
}

void ProgressBar::done() {
  if (terminal_) std::fputc('\n', stderr);
}

}  // namespace gh::cli
