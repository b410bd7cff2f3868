// A progress bar for long renderings: drawn on stderr only when it is a
// terminal and the work has run for a second; one line redrawn in place.
#pragma once
#include <chrono>

namespace gh::cli {

class ProgressBar {
 public:
  explicit ProgressBar(long total);
  void show(long done);
  void done();

 private:
  long total_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace gh::cli
