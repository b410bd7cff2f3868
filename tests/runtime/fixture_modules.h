// The deliberately faulty modules this folder builds.
#pragma once
#include <string>
#include <string_view>

#include "tests/support/module_files.h"

namespace gh::test {

inline std::string test_module(std::string_view file) {
  return gauge_test::path_in(TEST_MODULE_DIR, file);
}

}  // namespace gh::test
