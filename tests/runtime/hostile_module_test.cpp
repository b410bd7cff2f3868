// Hostile module code, one attack per build of the hostile fixture: each is
// stopped in one line (or made harmless) and the clock beside it goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/fixture_modules.h"
#include "tests/support/module_catalogue.h"
#include "tests/support/plot_lookup.h"

namespace gh {
namespace {

using gauge_test::find_kind;
using gauge_test::module_path;
using test::test_module;

// Builds the fixture file name from the build number, e.g. 6 gives "HostileModule6.gau"; build 0
// is the one that behaves.
std::string hostile(int attack) {
  return test_module("HostileModule" + std::to_string(attack) + ".gau");
}

struct AttackCase {
  int attack;
  const char* name;
  const char* detail;  // a part of the one-line fault message
};

// Build 11 is not listed because it must not fault; CharCountIsReadOnceAtInstall checks it alone.
// For builds 7 to 10 the message names the host step whose budget was used up.
const std::vector<AttackCase> stopped_attacks = {
    {1, "kill from a text callback",
     "element_list_kill called from a callback while the host updates the element tree"},
    {2, "kill and install from a text callback",
     "element_list_kill called from a callback while the host updates the element tree"},
    {3, "debug register", "CPU exception 13 (general protection fault)"},
    {4, "far jump through a register",
     "refused the instruction at eip 0x"},
    {5, "lock on cmp", "lock prefix on an instruction that cannot take it"},
    {6, "wsprintfA onto a trap stub", "is not memory the module may write"},
    {7, "element_list_install loop", "installing elements: host work ran the call past its budget"},
    {8, "100 KiB _snprintf loop", "msvcrt._snprintf failed: host work ran the call past its budget"},
    {9, "key event loop", "queuing key events: host work ran the call past its budget"},
    {10, "mouse list loop", "reading mouse lists: host work ran the call past its budget"},
    {12, "variable record in read-only data",
     "host write for the module to 0x"},
    {13, "port output", "privileged instruction (port input or output)"},
};

// Setting 901 to 42 must give the readout "00042", five digits with leading zeros. Passing here
// shows that build 0 works, so each fault below comes from its own build's change.
TEST(HostileModule, BehavingBuildRuns) {
  HostEnvironment env;
  env.set_var(901, 42);
  auto g = GaugeInstance::load(hostile(0), env);
  ASSERT_TRUE(g->install()) << g->fault_message();
  ASSERT_TRUE(g->frame()) << g->fault_message();
  const ElementState* readout = find_kind(*g, ElementKind::string);
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(std::get<StringState>(readout->detail).text, "00042");
}

TEST(HostileModule, EachAttackStopsOnlyItsGauge) {
  for (const AttackCase& c : stopped_attacks) {
    SCOPED_TRACE(c.name);
    HostEnvironment env;
    auto clock = GaugeInstance::load(module_path(gauge_test::clock_file), env);
    auto bad = GaugeInstance::load(hostile(c.attack), env);
    ASSERT_TRUE(clock->install());
    // Every listed build must install cleanly; the fault is expected on the first frame.
    ASSERT_TRUE(bad->install()) << bad->fault_message();

    EXPECT_FALSE(bad->frame());
    ASSERT_TRUE(bad->faulted());
    const std::string& message = bad->fault_message();
    EXPECT_NE(message.find("HostileModule"), std::string::npos) << message;
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // Even the key-event loop build must leave the environment's key log within
    // key_event_log_limit.
    EXPECT_LE(env.key_events().size(), HostEnvironment::key_event_log_limit);

    // The clock shares env with the stopped gauge and must still run a frame, while the stopped
    // gauge goes on refusing frames.
    env.set_var(3, 3);
    EXPECT_TRUE(clock->frame()) << clock->fault_message();
    EXPECT_FALSE(bad->frame());
  }
}

// Nothing was written on the trap stub the attack aimed at.
TEST(HostileModule, StubPagesStayUnchanged) {
  HostEnvironment env;
  auto bad = GaugeInstance::load(hostile(6), env);
  ASSERT_TRUE(bad->install());
  // The address is used as the comment gives it; the 16 bytes read there before and after the
  // faulting frame must match, so the refused write changed none of them.
  const uint32_t stub = 0x7FFE0000;  // the first trap stub (host/emu README)
  uint8_t before[16], after[16];
  bad->machine().read(stub, before, sizeof before);
  EXPECT_FALSE(bad->frame());
  bad->machine().read(stub, after, sizeof after);
  // Comparing the bytes as strings makes a failure print both buffers.
  EXPECT_EQ(std::string(before, before + 16), std::string(after, after + 16));
}

// A module that raises its string's char_count after install: the host
// keeps the installed count for the text and for the renderer.
TEST(HostileModule, CharCountIsReadOnceAtInstall) {
  HostEnvironment env;
  // 1234567 has seven digits, more than the five the string element held at install, so the text
  // must be cut to at most 5 characters.
  env.set_var(901, 1234567);
  auto g = GaugeInstance::load(hostile(11), env);
  ASSERT_TRUE(g->install());
  ASSERT_TRUE(g->frame()) << g->fault_message();
  const ElementState* readout = find_kind(*g, ElementKind::string);
  ASSERT_NE(readout, nullptr);
  const auto& text = std::get<StringState>(readout->detail);
  // char_count must still be 5, the value read at install, even though the module raised it
  // afterwards.
  EXPECT_EQ(text.char_count, 5);
  EXPECT_LE(text.text.size(), 5u);
}

}  // namespace
}  // namespace gh
