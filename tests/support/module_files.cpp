/*
 * Finds the built modules in the folder the build passes as GAUGE_DIST_DIR, lists and reads them,
 * and turns a file name into a test name.
 */
#include "tests/support/module_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace gauge_test {

std::string module_dir() { return GAUGE_DIST_DIR; }

std::string path_in(std::string_view dir, std::string_view file_name) {
  return std::string(dir) + "/" + std::string(file_name);
}

std::string module_path(std::string_view file_name) {
  return path_in(GAUGE_DIST_DIR, file_name);
}

std::vector<std::string> built_module_files() {
  std::vector<std::string> files;
  // Only direct entries ending in ".gau" count, and subfolders are not searched.
  for (const auto& entry : std::filesystem::directory_iterator(module_dir()))
    if (entry.path().extension() == ".gau") files.push_back(entry.path().filename().string());
  // Sorted so tests parameterised over the list run in a fixed order.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> module_file_bytes(std::string_view file_name) {
  std::ifstream in(module_path(file_name), std::ios::binary);
  // A file that cannot be opened yields no bytes.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string test_name(std::string_view file_name) {
  // Drops everything from the last dot. With no dot, rfind's npos keeps the whole name. Other
  // non-alphanumerics become '_', so "a.b-c.gau" gives "a_b_c".
  std::string name(file_name.substr(0, file_name.rfind('.')));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace gauge_test
