/*
 * Tells whether a path is a regular file and reads one through POSIX calls. regular_file_problem
 * only stats the path, for messages. Both readers go through read_opened, which opens without
 * blocking, checks the type with fstat on that descriptor, then reads it. Whenever problem is set,
 * bytes is left empty.
 */
#include "host/pe/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gh {
namespace {

std::string type_problem(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "is a directory, not a file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
  return "is not a regular file";
}

std::string open_problem(int error) {
  if (error == ENOENT) return "no such file";
  return "cannot open file (" + std::generic_category().message(error) + ")";
}

}  // namespace

std::string regular_file_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return open_problem(errno);
  return type_problem(st.st_mode);
}

namespace {

// The file at `path` if, opened, it is a regular file: the whole of it (a
// file larger than `max_bytes` refused), or only its first `max_bytes`.
FileBytes read_opened(const std::string& path, size_t max_bytes, bool whole) {
  FileBytes out;
  // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer, so fstat can refuse
  // it. O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    out.problem = open_problem(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.problem = open_problem(errno);
  } else if (out.problem = type_problem(st.st_mode); out.problem.empty()) {
    // Only the whole-file read refuses an oversized file; a read of the start simply stops at
    // max_bytes.
    if (whole && uint64_t(st.st_size) > max_bytes) {
      out.problem = "file is larger than " + std::to_string(max_bytes) + " bytes";
      out.too_large = true;
    } else {
      // A file that grows while it is read is read up to the limit.
      out.bytes.resize(std::min(size_t(st.st_size), max_bytes));
      size_t got = 0;
      for (;;) {
        // A full buffer grows in 4096-byte steps up to max_bytes, so a file whose reported size is
        // 0, or one that grew, is still read up to the limit.
        if (got == out.bytes.size()) {
          if (out.bytes.size() >= max_bytes) break;
          out.bytes.resize(std::min(max_bytes, out.bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          out.problem = "cannot read file (" + std::generic_category().message(errno) + ")";
          break;
        }
        if (n == 0) break;
        got += size_t(n);
      }
      out.bytes.resize(got);
    }
  }
  ::close(fd);
  if (!out.problem.empty()) out.bytes.clear();
  return out;
}

}  // namespace

FileBytes read_regular_file(const std::string& path, size_t max_bytes) {
  return read_opened(path, max_bytes, true);
}

FileBytes read_regular_file_start(const std::string& path, size_t bytes) {
  return read_opened(path, bytes, false);
}

}  // namespace gh
