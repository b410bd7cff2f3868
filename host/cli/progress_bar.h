// A progress bar for long renderings: drawn on stderr only when it is a
// terminal and the work has run for a second; one line redrawn in place.
#pragma once
#include <chrono>

namespace gh::cli {

class ProgressBar {
 public:
  // `unit` names what is counted ("frame 12/540").
  explicit ProgressBar(long total, const char* unit = "frame");
  void show(long done);
  void done();

 private:
  long total_;
  const char* unit_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace gh::cli
