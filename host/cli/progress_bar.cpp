#include <unistd.h>

#include <cstdio>

#include "host/cli/progress_bar.h"

namespace gh::cli {

ProgressBar::ProgressBar(long total, const char* unit)
    : total_(total > 0 ? total : 1),
      unit_(unit),
      terminal_(isatty(2)),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::show(long done) {
  // Only on a terminal, and only once the work has taken a second: a log
  // or a quick run stays quiet.
  if (!terminal_) return;
  if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
  shown_ = true;
  const int percent = int(100 * done / total_);
  constexpr int width = 40;
  const int filled = int(width * done / total_);
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s %ld/%ld", filled,
               "########################################", width - filled, "", percent, unit_,
               done, total_);
  std::fflush(stderr);
}

void ProgressBar::done() {
  if (shown_) std::fputc('\n', stderr);
}

}  // namespace gh::cli
