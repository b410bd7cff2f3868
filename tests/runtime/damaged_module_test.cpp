// Hostile input: copies of a real module with random bytes changed. Each
// must either run (install, frames, clicks, kill) or be refused or stopped
// with one line; the host never crashes, hangs or throws anything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/module_catalogue.h"
#include "tests/support/module_files.h"
#include "host/runtime/gauge_instance.h"

namespace {

TEST(DamagedModule, EveryCopyRunsOrFailsInOneLine) {
  const std::vector<uint8_t> original = gauge_test::module_file_bytes(gauge_test::clock_file);
  ASSERT_GT(original.size(), 4096u);
  const std::string path =
      (std::filesystem::temp_directory_path() / "damaged_clock_test.gau").string();
  std::mt19937 random(20261214);
  int refused = 0, stopped = 0, ran = 0;
  for (int copy = 0; copy < 300; ++copy) {
    std::vector<uint8_t> bytes = original;
    const int changes = 1 + int(random() % 8);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = uint8_t(random());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    gh::HostEnvironment env;
    env.set_var(3, copy % 24);
    std::unique_ptr<gh::GaugeInstance> gauge;
    try {
      gauge = gh::GaugeInstance::load(path, env);
    } catch (const gh::LoadError& e) {
      const std::string message = e.what();
      EXPECT_FALSE(message.empty());
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      ++refused;
      continue;
    }
    bool running = gauge->install() && gauge->initialize();
    for (int f = 0; running && f < 3; ++f) running = gauge->frame();
    if (running) gauge->click(20, 250);
    if (running) running = gauge->kill();
    if (gauge->faulted()) {
      EXPECT_FALSE(gauge->fault_message().empty());
      EXPECT_EQ(gauge->fault_message().find('\n'), std::string::npos) << gauge->fault_message();
      ++stopped;
    } else {
      ++ran;
    }
  }
  std::filesystem::remove(path);
  // Damage lands in headers, code, data and bitmaps alike, so all three
  // outcomes occur.
  EXPECT_GT(refused, 0);
  EXPECT_GT(stopped, 0);
  EXPECT_GT(ran, 0);
}

}  // namespace
