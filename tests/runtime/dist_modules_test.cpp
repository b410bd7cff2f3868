// Every module the build delivers loads, installs, runs frames and is
// killed through the runtime without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/module_files.h"
#include "host/runtime/gauge_instance.h"

namespace gh {
namespace {

// Each name from the build's module list becomes a full path here; the assert below fails on an
// empty list, so a build that delivers nothing cannot pass this test by running no loop.
std::vector<std::string> dist_modules() {
  std::vector<std::string> paths;
  for (const std::string& file : gauge_test::built_module_files())
    paths.push_back(gauge_test::module_path(file));
  return paths;
}

TEST(DistModules, EveryModuleRunsWithoutFault) {
  std::vector<std::string> paths = dist_modules();
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A fresh HostEnvironment per module keeps variables and state set by one module out of the
    // next.
    HostEnvironment env;
    auto g = GaugeInstance::load(path, env);
    EXPECT_FALSE(g->info().name.empty());
    EXPECT_TRUE(g->info().header_version == 610 || g->info().header_version == 800);
    // initialize runs only if install succeeded, and the message shows the fault of whichever step
    // stopped.
    ASSERT_TRUE(g->install() && g->initialize()) << g->fault_message();
    EXPECT_GT(g->info().background_width, 0);
    EXPECT_GT(g->info().background_height, 0);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(g->frame()) << g->fault_message();
    ASSERT_FALSE(g->elements().empty());
    // Every picture the plot names was loaded at install.
    for (const ElementState& e : g->elements()) {
      // A picture id of 0 is skipped by the `placed->picture` test; any other id must resolve to a
      // loaded image.
      if (const auto* placed = std::get_if<PlacedState>(&e.detail); placed && placed->picture) {
        EXPECT_NE(g->image(placed->picture), nullptr) << std::hex << placed->picture;
      }
      if (const auto* needle = std::get_if<NeedleState>(&e.detail); needle && needle->picture) {
        EXPECT_NE(g->image(needle->picture), nullptr) << std::hex << needle->picture;
      }
    }
    // Once killed, the gauge must leave no mouse areas behind.
    ASSERT_TRUE(g->kill()) << g->fault_message();
    EXPECT_TRUE(g->mouse_areas().empty());
  }
}

}  // namespace
}  // namespace gh
