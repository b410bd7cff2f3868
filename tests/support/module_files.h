// Where the tests find the built modules, and module file names as test
// names.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gauge_test {

// The folder the build puts every module in.
std::string module_dir();

// `file_name` inside `dir`.
std::string path_in(std::string_view dir, std::string_view file_name);

// The built module of that file name (e.g. "orvane_flaps.gau").
std::string module_path(std::string_view file_name);

// The file names of every module the build made, sorted.
std::vector<std::string> built_module_files();

// The bytes of the built module file of that name.
std::vector<uint8_t> module_file_bytes(std::string_view file_name);

// A module file name as a test name: "Orvane.TurnCoord.gau" gives
// "Orvane_TurnCoord".
std::string test_name(std::string_view file_name);

}  // namespace gauge_test
