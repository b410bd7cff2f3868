/*
 * Gives each command's output a temporary file that reaches the target only on commit. The
 * constructor chooses between renaming over a regular file and writing through to a device, a pipe
 * or standard output. It creates the temporary with mkstemps and records its path in a fixed
 * table. commit finishes the output and clears the table entry, and the destructor removes an
 * uncommitted temporary. The interrupt handler unlinks every path still in the table.
 */
#include "host/cli/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <vector>

namespace gh::cli {
namespace {

// The temporaries not yet committed, for the signal handler. Fixed-size
// C strings, so the handler touches no allocator.
constexpr size_t max_temporaries = 16, max_path = 4096;
char pending[max_temporaries][max_path];
// Slots are set and cleared under pending_mutex. The signal handler only reads them, without the
// lock.
volatile sig_atomic_t pending_used[max_temporaries];
std::mutex pending_mutex;

int remember(const std::string& path) {
  std::lock_guard lock(pending_mutex);
  for (size_t i = 0; i < max_temporaries; ++i)
    if (!pending_used[i] && path.size() < max_path) {
      // The path is copied before the slot is marked used, so the handler never sees a
      // half-written name. A path of max_path bytes or more, or a seventeenth temporary, gets slot
      // -1 and is then removed only by the destructor.
      std::memcpy(pending[i], path.c_str(), path.size() + 1);
      pending_used[i] = 1;
      return int(i);
    }
  return -1;
}

void forget(int slot) {
  if (slot < 0) return;
  std::lock_guard lock(pending_mutex);
  pending_used[slot] = 0;
}

void on_interrupt(int signal_number) {
  for (size_t i = 0; i < max_temporaries; ++i)
    if (pending_used[i]) unlink(pending[i]);
  static const char message[] = "gaugehost: interrupted; no output written\n";
  ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  // _exit leaves without running destructors or atexit handlers. SIGINT (2) gives status 130 and
  // SIGTERM (15) gives 143.
  _exit(128 + signal_number);
}

int slot_of(const std::string& path) {
  std::lock_guard lock(pending_mutex);
  for (size_t i = 0; i < max_temporaries; ++i)
    if (pending_used[i] && path == pending[i]) return int(i);
  return -1;
}

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  namespace fs = std::filesystem;
  std::string pattern;
  // A device, a pipe or a terminal is written through, not replaced. It
  // is opened now and without waiting: a named pipe nobody reads is
  // refused before any work rather than waited on at the end.
  struct stat st {};
  if (!to_stdout() && ::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(target_ + ": is a directory");
    through_ = !S_ISREG(st.st_mode);
  }
  if (through_) {
    // O_NONBLOCK makes opening a named pipe that has no reader fail at once with ENXIO, instead of
    // blocking.
    through_fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (through_fd_ < 0)
      throw std::runtime_error(target_ + (errno == ENXIO ? std::string(": a named pipe nobody reads")
                                                         : ": cannot write (" + std::string(std::strerror(errno)) + ")"));
    // Written at the reader's pace once open.
    ::fcntl(through_fd_, F_SETFL, ::fcntl(through_fd_, F_GETFL) & ~O_NONBLOCK);
  }
  if (to_stdout() || through_) {
    pattern = (fs::temp_directory_path() / "gaugehost-XXXXXX").string();
  } else {
    const fs::path t(target_);
    if (t.filename().empty()) throw std::runtime_error(target_ + ": not a file name");
    const fs::path folder = t.parent_path().empty() ? fs::path(".") : t.parent_path();
    // The temporary sits in the target's own folder, so rename stays on one file system. For
    // example, "out/panel.png" gives "out/.panel.png.partial-XXXXXX.png", and a bare "panel.png"
    // uses the folder ".".
    pattern = (folder / ("." + t.filename().string() + ".partial-XXXXXX")).string();
  }
  // Keep the extension: some writers pick the format from it.
  const std::string extension = extension_of(target_);
  // mkstemps counts the suffix including its dot, so "png" gives 4.
  const int suffix = extension.empty() ? 0 : int(extension.size() + 1);
  if (suffix) pattern += "." + extension;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), suffix);
  if (fd < 0) {
    const int error = errno;
    // A constructor that throws runs no destructor, so the write-through descriptor is closed
    // here.
    if (through_fd_ >= 0) ::close(through_fd_);
    throw std::runtime_error(display_name() + ": cannot write (" + std::strerror(error) + ")");
  }
  close(fd);
  temporary_ = name.data();
  remember(temporary_);
}

OutputFile::~OutputFile() {
  if (through_fd_ >= 0) ::close(through_fd_);
  if (committed_) return;
  forget(slot_of(temporary_));
  std::remove(temporary_.c_str());
}

std::string OutputFile::display_name() const {
  return to_stdout() ? "standard output" : target_;
}

namespace {

// Copies the file at `from` to `fd`, every write checked.
void copy_to(const std::string& from, int fd, const std::string& name) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error(from + ": cannot read back the output");
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close, which may change it. A read that returns 0 means end of file.
      const int error = errno;
      ::close(in);
      if (n < 0) throw std::runtime_error(from + ": cannot read back the output (" + std::strerror(error) + ")");
      return;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int error = w < 0 ? errno : EIO;
        ::close(in);
        throw std::runtime_error(name + ": cannot write (" + std::strerror(error) + ")");
      }
      done += w;
    }
  }
}

}  // namespace

void OutputFile::commit() {
  if (to_stdout()) {
    // Flushing first puts anything already printed through stdio ahead of the copied bytes.
    if (std::fflush(stdout) != 0) throw std::runtime_error("writing to standard output failed");
    copy_to(temporary_, STDOUT_FILENO, display_name());
    std::remove(temporary_.c_str());
  } else if (through_) {
    // The descriptor is taken out of through_fd_ so that the destructor does not close it a second
    // time. Its close is checked too, since close can report an error of its own.
    const int fd = std::exchange(through_fd_, -1);
    try {
      copy_to(temporary_, fd, target_);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) throw std::runtime_error(target_ + ": cannot write (" + std::strerror(errno) + ")");
    std::remove(temporary_.c_str());
  } else {
    // mkstemps makes the file 0600; give the result the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0666 & ~mask);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
      throw std::runtime_error(target_ + ": cannot write (" + std::strerror(errno) + ")");
  }
  forget(slot_of(temporary_));
  committed_ = true;
}

void remove_temporaries_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

std::string extension_of(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension. ".config" gives "", and "Panel.PNG" gives
  // "png".
  if (dot == std::string::npos || dot == 0) return "";
  std::string e = name.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e;
}

}  // namespace gh::cli
