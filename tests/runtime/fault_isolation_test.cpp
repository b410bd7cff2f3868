// A module whose code misbehaves is stopped and reported; the host and the
// other gauges of the panel go on.
#include <gtest/gtest.h>

#include <vector>

#include "tests/runtime/fixture_modules.h"
#include "tests/support/module_catalogue.h"
#include "tests/support/plot_lookup.h"

namespace gh {
namespace {

using gauge_test::find_kind;
using gauge_test::module_path;
using gauge_test::needle_angle;
using test::test_module;

constexpr uint32_t mode_var = 900, readout_var = 901, needle_var = 902;

struct FaultCase {
  int mode;
  const char* name;
  const char* routine;  // the routine in which the fault is reported
  const char* detail;   // a part of the reported message
};

const std::vector<FaultCase> fault_cases = {
    {1, "memory fault", "update routine", "value callback of needle element"},
    {2, "runaway loop", "update routine", "value callback of needle element"},
    {3, "unknown service slot", "update routine", "called unknown service slot 5"},
    {4, "text overrun", "update routine", "wrote past its 6-byte text buffer"},
    {5, "x87 value left on the stack", "update routine", "value callback of needle element"},
    {6, "division by zero", "update routine", "value callback of needle element"},
    {7, "cycle in the element tree", "draw routine", "occurs twice in the element tree"},
    {8, "broken mouse list", "install routine", "mouse list record 2"},
};

TEST(FaultIsolation, WellBehavedModeRuns) {
  HostEnvironment env;
  env.set_var(readout_var, 42);
  env.set_var(needle_var, 30);
  auto g = GaugeInstance::load(test_module("BadModule.gau"), env);
  ASSERT_TRUE(g->install()) << g->fault_message();
  ASSERT_TRUE(g->frame()) << g->fault_message();
  const ElementState* readout = find_kind(*g, ElementKind::string);
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(std::get<StringState>(readout->detail).text, "00042");  // wsprintfA "%05d"
  EXPECT_EQ(std::get<NeedleState>(find_kind(*g, ElementKind::needle)->detail)
                .angle_degrees, 30);
  EXPECT_FALSE(g->faulted());
}

TEST(FaultIsolation, EachMisbehaviourStopsOnlyItsGauge) {
  for (const FaultCase& c : fault_cases) {
    SCOPED_TRACE(c.name);
    HostEnvironment env;
    auto clock = GaugeInstance::load(module_path(gauge_test::clock_file), env);
    auto bad = GaugeInstance::load(test_module("BadModule.gau"), env);
    env.set_var(mode_var, c.mode);
    ASSERT_TRUE(clock->install());

    bool ran = bad->install() && bad->frame();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(bad->faulted());
    const std::string& message = bad->fault_message();
    EXPECT_NE(message.find("BadModule.gau"), std::string::npos) << message;
    EXPECT_NE(message.find(c.routine), std::string::npos) << message;
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;

    // The stopped gauge runs no more module code.
    uint64_t executed = bad->machine().instructions_executed();
    EXPECT_FALSE(bad->frame());
    EXPECT_FALSE(bad->kill());
    EXPECT_TRUE(bad->click(1, 1).area.width == 0);
    EXPECT_EQ(bad->machine().instructions_executed(), executed);

    // The clock in the same panel keeps working.
    env.set_var(3, 3);
    env.set_var(4, 30);
    ASSERT_TRUE(clock->frame()) << clock->fault_message();
    EXPECT_DOUBLE_EQ(needle_angle(*clock, 0x5000), 15);
  }
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

// A version-800 gauge callback must change nothing; one that does is caught
// the first time it is called with the service number it reacts to.
TEST(FaultIsolation, GaugeCallbackThatChangesDataIsStopped) {
  HostEnvironment env;
  auto g = GaugeInstance::load(test::test_module("MeddlingCallback.gau"), env);
  EXPECT_EQ(g->info().header_version, 800u);
  EXPECT_FALSE(g->install());
  EXPECT_NE(g->fault_message().find("gauge callback with service 13 changed module data"),
            std::string::npos) << g->fault_message();
}

using gauge_test::find_kind;
using test::test_module;

std::string readout_text(const GaugeInstance& g) {
  const ElementState* readout = find_kind(g, ElementKind::string);
  return readout ? std::get<StringState>(readout->detail).text : "(no readout)";
}

// Placements of one module load from one parse of its file and share its
// bytes. One placement that writes its data and faults (a text overrun)
// stops alone: the placements loaded before and after it from the same
// bytes start from the module as built and keep running. The same for a
// module that must be relocated: each placement relocates its own copy,
// and the parse they share keeps the module's own base and bytes.
TEST(FaultIsolation, PlacementsOfOneModuleShareItsBytesButNotItsFaults) {
  for (const char* file : {"BadModule.gau", "BadModuleLowBase.gau"}) {
    SCOPED_TRACE(file);
    const std::string path = test_module(file);
    const PeImage module = GaugeInstance::read_module(path);
    const PeImage pristine = load_pe_file(path);
    HostEnvironment env;
    env.set_var(readout_var, 42);
    auto before = GaugeInstance::load(module, path, env);
    auto faulting = GaugeInstance::load(module, path, env);
    ASSERT_TRUE(before->install() && faulting->install());

    env.set_var(mode_var, 4);  // text overrun
    EXPECT_FALSE(faulting->frame());
    EXPECT_NE(faulting->fault_message().find("wrote past its 6-byte text buffer"),
              std::string::npos) << faulting->fault_message();
    env.set_var(mode_var, 0);

    auto after = GaugeInstance::load(module, path, env);
    ASSERT_TRUE(after->install());
    for (GaugeInstance* g : {before.get(), after.get()}) {
      ASSERT_TRUE(g->frame()) << g->fault_message();
      EXPECT_EQ(readout_text(*g), "00042");
      EXPECT_EQ(g->module_base(), before->module_base());
    }
    EXPECT_TRUE(faulting->faulted());
    EXPECT_FALSE(faulting->frame());

    // The parse the placements share is as read from the file.
    EXPECT_EQ(module.image_base, pristine.image_base);
    const std::span<const uint8_t> shared = module.mapped, fresh = pristine.mapped;
    EXPECT_TRUE(std::equal(shared.begin(), shared.end(), fresh.begin(), fresh.end()));
  }
}

}  // namespace
}  // namespace gh
