// Test routines for the machine: each .s file of this folder is assembled
// at build time into a flat binary plus its symbol list (see CMakeLists.txt),
// which TestCode maps into a machine and looks up by name.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/emu/machine.h"

namespace emu_test {

class TestCode {
 public:
  static constexpr uint32_t kBase = 0x10000000;

  TestCode(gh::Machine& machine, const std::string& name) {
    const std::string stem = std::string(EMU_TEST_CODE_DIR) + "/" + name;
    std::ifstream bin(stem + ".bin", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(bin), {}};
    if (bytes.empty()) throw std::runtime_error("no test code " + stem);
    machine.map_image(kBase, bytes, uint32_t(bytes.size()));

    std::ifstream list(stem + ".sym");
    std::string line;
    while (std::getline(list, line)) {  // "00000010 T name"
      std::istringstream fields(line);
      std::string offset, type, symbol;
      if (fields >> offset >> type >> symbol && type == "T")
        symbols_[symbol] = kBase + uint32_t(std::stoul(offset, nullptr, 16));
    }
  }

  uint32_t operator[](const std::string& symbol) const {
    auto it = symbols_.find(symbol);
    if (it == symbols_.end())
      throw std::runtime_error("no test routine " + symbol);
    return it->second;
  }

 private:
  std::map<std::string, uint32_t> symbols_;
};

// Builds a stdcall argument list left to right: words and by-value doubles.
struct Args {
  Args& word(uint32_t value) {
    words.push_back(value);
    return *this;
  }
  Args& f64(double value) {
    uint32_t pair[2];
    gh::push_double(value, pair);
    words.insert(words.end(), pair, pair + 2);
    return *this;
  }
  std::vector<uint32_t> words;
};

}  // namespace emu_test
