// A progress bar on the terminal for long renderings. On a terminal it
// redraws one line; otherwise (a log, CI) it prints a line every tenth.
#pragma once

namespace gh::cli {

class ProgressBar {
 public:
  explicit ProgressBar(long total);
  void show(long done);
  void done();

 private:
  long total_;
  bool terminal_;
  int last_tenth_ = -1;
};

}  // namespace gh::cli
