// Prints what a call into module code costs: a trivial call, a double
// result, a call whose routine calls one trap, and a trap handler calling
// back into module code.
#include <chrono>
#include <cstdio>
#include <functional>

#include "host/emu/machine.h"
#include "tests/emu/test_code.h"

namespace {

// Runs work rounds/10 times untimed first (20,000 for 200,000 rounds), so translation happens
// outside the timing. Returns the mean microseconds per call of the timed rounds.
double microseconds_per(int rounds, const std::function<void()>& work) {
  for (int i = 0; i < rounds / 10; ++i) work();  // translate and warm up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  const std::chrono::duration<double, std::micro> spent =
      std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

}  // namespace

int main() {
  // Each test code set is loaded into its own machine.
  gh::Machine calls_machine, traps_machine;
  emu_test::TestCode calls(calls_machine, "calls");
  emu_test::TestCode traps(traps_machine, "traps");
  const int rounds = 200'000;

  const uint32_t sum3 = calls["sum3"];
  const double trivial = microseconds_per(
      rounds, [&] { calls_machine.call(sum3, {1, 2, 3}, "sum3"); });
  const auto one = emu_test::Args().f64(1.0).words;
  const uint32_t load_double = calls["load_double"];
  const double with_double = microseconds_per(rounds, [&] {
    calls_machine.call_double(load_double, one, "load_double");
  });

  // add is registered with 8 bytes of arguments, two words, and returns their sum in EAX.
  // call_stdcall_trap gets the trap's address followed by the two arguments.
  const uint32_t add = traps_machine.add_trap(
      "add", 8, [](gh::TrapContext& t) { t.set_eax(t.arg(0) + t.arg(1)); });
  const uint32_t call_trap = traps["call_stdcall_trap"];
  const double with_trap = microseconds_per(rounds, [&] {
    traps_machine.call(call_trap, {add, 1, 2}, "call_stdcall_trap");
  });
  // service starts at 0 because the trap's lambda captures it by reference and passes its own
  // address back into visit. By the time the lambda first runs, it holds the trap address.
  uint32_t service = 0;
  const uint32_t visit = traps["visit"];
  service = traps_machine.add_trap("service", 4, [&](gh::TrapContext& t) {
    const uint32_t k = t.arg(0);
    // Counts down with each nesting. Started with 1, the chain ends after the "call, trap, nested
    // call, trap" that the printout names, when k reaches 0 and the trap returns 0.
    t.set_eax(k == 0 ? 0 : t.machine().call(visit, {service, k - 1}, "visit"));
  });
  const double with_nested = microseconds_per(
      rounds, [&] { traps_machine.call(visit, {service, 1}, "visit"); });

  std::printf("trivial call (4 instructions)      %6.2f us\n", trivial);
  std::printf("call returning a double in ST0     %6.2f us\n", with_double);
  std::printf("call whose routine calls one trap  %6.2f us (trap %.2f us)\n",
              with_trap, with_trap - trivial);
  std::printf("call, trap, nested call, trap      %6.2f us\n", with_nested);
}
