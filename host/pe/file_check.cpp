#include "host/pe/file_check.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace gh {

std::string regular_file_problem(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return "no such file";
    return "cannot open file (" + error.message() + ")";
  }
  switch (status.type()) {
    case std::filesystem::file_type::regular: return "";
    case std::filesystem::file_type::directory: return "is a directory, not a file";
    case std::filesystem::file_type::fifo: return "is a named pipe, not a regular file";
    default: return "is not a regular file";
  }
}

}  // namespace gh
