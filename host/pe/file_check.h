// Whether a path names a file the host may read: a regular file (a named
// pipe would block the reader forever, a device never end), checked without
// opening it and without throwing on names the system rejects.
#pragma once
#include <string>

namespace gh {

// Empty when `path` is a regular file, else why not, e.g. "is a directory".
std::string regular_file_problem(const std::string& path);

}  // namespace gh
