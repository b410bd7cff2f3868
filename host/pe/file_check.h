// Whether a path names a file the host may read: a regular file (a named
// pipe would block the reader forever, a device never end), and reading
// one. The check that matters is made on the opened descriptor, opened
// without blocking: a file swapped for a pipe between a look and the open
// is refused, not waited on.
#pragma once
#include <cstddef>
#include <string>

namespace gh {

// Empty when `path` is a regular file, else why not, e.g. "is a directory".
// A look only, for messages before any reading.
std::string regular_file_problem(const std::string& path);

struct FileBytes {
  std::string bytes;
  std::string problem;     // empty when read
  bool too_large = false;  // the problem is its size (over `max_bytes`)
};

// The whole of `path` if, opened, it is a regular file of at most
// `max_bytes`; else `problem` says why not.
FileBytes read_regular_file(const std::string& path, size_t max_bytes);
// At most the first `bytes` of `path` if, opened, it is a regular file (a
// look at how a file starts; any size).
FileBytes read_regular_file_start(const std::string& path, size_t bytes);

}  // namespace gh
