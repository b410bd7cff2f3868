#include "module_files.h"

#include <cctype>

namespace gauge_test {

std::string module_dir() { return GAUGE_DIST_DIR; }

std::string path_in(std::string_view dir, std::string_view file_name) {
  return std::string(dir) + "/" + std::string(file_name);
}

std::string module_path(std::string_view file_name) {
  return path_in(GAUGE_DIST_DIR, file_name);
}

std::string test_name(std::string_view file_name) {
  std::string name(file_name.substr(0, file_name.rfind('.')));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace gauge_test
