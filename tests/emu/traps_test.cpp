// Module code calling host traps, and trap handlers calling back into
// module code while the caller waits at its trap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/emu/test_code.h"

namespace {

using emu_test::Args;
using gh::EmuFault;
using gh::Machine;
using gh::TrapContext;
using gh::TrapScope;

// Host-only traps are served inside the emulator's run, the others between
// runs: both must behave alike wherever module code cannot tell them apart.
constexpr TrapScope kScopes[] = {TrapScope::may_call_module, TrapScope::host_only};

gh::MachineLimits deep_limits() {
  gh::MachineLimits limits;
  limits.max_call_depth = 512;
  limits.instructions_per_call = 200'000;
  return limits;
}

struct TrapsTest : testing::Test {
  Machine machine{deep_limits()};
  emu_test::TestCode code{machine, "traps"};
};

TEST_F(TrapsTest, TrapsReadArgumentsAndSetEaxInEitherConvention) {
  struct Case {
    const char* routine;
    bool cdecl;
  } cases[] = {{"call_stdcall_trap", false}, {"call_cdecl_trap", true}};
  for (TrapScope scope : kScopes)
    for (const Case& c : cases) {
      SCOPED_TRACE(scope == TrapScope::host_only ? "host only" : "may call module");
      std::vector<uint32_t> seen;
      std::string name;
      const uint32_t trap = machine.add_trap(
          c.routine, 8,
          [&](TrapContext& t) {
            seen = {t.arg(0), t.arg(1)};
            name = t.name();
            t.set_eax(t.arg(0) - t.arg(1));
          },
          c.cdecl, scope);
      // A stub that drops the wrong number of bytes fails the call's
      // stack check (ESP back at its base).
      EXPECT_EQ(machine.call(code[c.routine], {trap, 10, 3}, c.routine), 8u);
      EXPECT_EQ(seen, (std::vector<uint32_t>{10, 3}));
      EXPECT_EQ(name, c.routine);
    }
}

// A host-only handler that throws, or that calls module code after all,
// fails the routine with one message; the machine goes on serving calls.
TEST_F(TrapsTest, HostOnlyTrapFailuresStopTheRoutineAndNothingElse) {
  const uint32_t add = machine.add_trap(
      "add", 8, [](TrapContext& t) { t.set_eax(t.arg(0) + t.arg(1)); }, false,
      TrapScope::host_only);
  struct Case {
    const char* trap;
    std::function<void(TrapContext&)> handler;
    const char* message;
  } cases[] = {
      {"refuses", [](TrapContext&) { throw EmuFault("no such record"); },
       "outer: trap refuses failed: no such record"},
      {"calls back",
       [&](TrapContext& t) { t.machine().call(code["call_stdcall_trap"], {add, 1, 2}, "inner"); },
       "outer: trap calls back failed: a host-only trap called module code (inner)"},
  };
  for (const Case& c : cases) {
    const uint32_t trap = machine.add_trap(c.trap, 8, c.handler, false, TrapScope::host_only);
    try {
      machine.call(code["call_stdcall_trap"], {trap, 1, 2}, "outer");
      ADD_FAILURE() << c.trap << ": returned";
    } catch (const EmuFault& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(machine.call(code["call_stdcall_trap"], {add, 20, 21}, "after"), 42u) << c.trap;
  }
}

TEST_F(TrapsTest, TrapsReadDoubleArguments) {
  const uint32_t trap = machine.add_trap("twice", 8, [](TrapContext& t) {
    t.set_eax(uint32_t(2 * t.arg_f64(0)));
  });
  EXPECT_EQ(machine.call(code["call_double_trap"],
                         Args().word(trap).f64(20.75).words,
                         "call_double_trap"),
            41u);
}

// visit(k) calls the service, which calls visit(k - 1) from its handler:
// 500 trap handlers wait on the host stack while the innermost runs.
TEST_F(TrapsTest, ServicesCallBackInto500NestedLevels) {
  int deepest = 0, depth = 0;
  uint32_t service = 0;
  service = machine.add_trap("service", 4, [&](TrapContext& t) {
    const uint32_t k = t.arg(0);
    if (k == 0) return;  // EAX stays 0
    deepest = std::max(deepest, ++depth);
    t.set_eax(t.machine().call(code["visit"], {service, k - 1}, "visit"));
    --depth;
  });
  const uint32_t n = 500;
  EXPECT_EQ(machine.call(code["visit"], {service, n}, "visit"),
            n * (n + 1) / 2);
  EXPECT_EQ(deepest, int(n));
  EXPECT_EQ(machine.call(code["visit"], {service, 3}, "visit"), 6u);
}

// Each level's handler runs a nested chain, a callback that faults (and is
// caught) and a plain callback before the waiting routine resumes; the
// routine itself checks the registers it holds across its trap.
TEST_F(TrapsTest, WaitingCodeSurvivesInterleavedAndFaultingNestedCalls) {
  const uint32_t add = machine.add_trap(
      "add", 8, [](TrapContext& t) { t.set_eax(t.arg(0) + t.arg(1)); });
  uint32_t interleave = 0;
  int faults_caught = 0;
  interleave = machine.add_trap("interleave", 4, [&](TrapContext& t) {
    const uint32_t x = t.arg(0);
    if (x == 0) return;  // EAX stays 0
    Machine& m = t.machine();
    const uint32_t chain = m.call(code["hold_registers_across_trap"],
                                  {interleave, x - 1}, "chain");
    try {
      m.call(0x50000000, {x}, "missing_cb");
    } catch (const EmuFault&) {
      ++faults_caught;
    }
    const uint32_t plain = m.call(code["call_stdcall_trap"], {add, x, x},
                                  "plain");
    EXPECT_EQ(t.arg(0), x);
    t.set_eax(chain + plain);
  });
  // f(x) = f(x - 1) + 2x + 1 with f(0) = 0, so f(n) = n (n + 2).
  const uint32_t n = 50;
  EXPECT_EQ(machine.call(code["hold_registers_across_trap"], {interleave, n},
                         "outer"),
            n * (n + 2));
  EXPECT_EQ(faults_caught, int(n));
}

TEST_F(TrapsTest, BudgetCoversTheWholeCallWithItsTraps) {
  for (TrapScope scope : kScopes) {
  int served = 0;
  const uint32_t trap =
      machine.add_trap("idle", 4, [&](TrapContext&) { ++served; }, false, scope);
  EXPECT_THROW(
      {
        try {
          machine.call(code["call_trap_forever"], {trap}, "call_trap_forever");
        } catch (const EmuFault& e) {
          EXPECT_STREQ(e.what(),
                       "call_trap_forever: ran more than 200000 instructions "
                       "(runaway)");
          throw;
        }
      },
      EmuFault);
  EXPECT_GT(served, 0);
  }
}

}  // namespace
