// Running the built gaugehost as its users do, from the test programs: a
// scratch folder per test program (removed when the program ends), the text
// of a file, and one run's exit code with what it wrote. Header only: the
// programs that run gaugehost need none of the module helpers.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gauge_test {

inline const std::string gaugehost = GAUGEHOST_PATH;

// One folder per test program run, made on first use.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = std::filesystem::temp_directory_path() /
                                    ("gaugehost_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

struct ScratchCleanup : ::testing::Environment {
  void TearDown() override { std::filesystem::remove_all(scratch_dir()); }
};
inline const ::testing::Environment* const scratch_cleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exit code of a shell command line; 128 + the signal that ended it.
inline int exit_code_of(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

// `gaugehost ARGUMENTS` (a shell word list), its output and errors apart;
// with `kill_after_seconds`, a run still going then is killed (exit code
// 128 + SIGKILL).
inline Outcome run_gaugehost(const std::string& arguments, int kill_after_seconds = 0) {
  const std::filesystem::path out = scratch_dir() / "stdout", err = scratch_dir() / "stderr";
  Outcome o;
  const std::string limit =
      kill_after_seconds > 0 ? "timeout -s KILL " + std::to_string(kill_after_seconds) + " " : "";
  o.exit_code = exit_code_of(limit + gaugehost + " " + arguments + " >" + out.string() + " 2>" +
                             err.string());
  o.out = file_text(out);
  o.err = file_text(err);
  return o;
}

}  // namespace gauge_test
