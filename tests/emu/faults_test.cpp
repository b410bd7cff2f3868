// Module code that breaks the rules: each fault is stopped, reported with
// the routine's name, and the machine keeps working.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>

#include "host/pe/hex.h"
#include "tests/emu/test_code.h"

namespace {

using gh::EmuFault;
using gh::Machine;
using gh::TrapContext;

// A 100,000-instruction budget stops the runaway cases quickly, and the expected messages name
// that number.
gh::MachineLimits small_budget() {
  gh::MachineLimits limits;
  limits.instructions_per_call = 100'000;
  return limits;
}

// Registers the named traps once per test. traps maps each name to its trap address so resolve can
// turn a name into an argument.
struct FaultsTest : testing::Test {
  Machine machine{small_budget()};
  emu_test::TestCode code{machine, "faults"};
  std::map<std::string, uint32_t> traps;

  FaultsTest() {
    // ok returns 42, the value the check after every fault expects.
    traps["ok"] = machine.add_trap("ok", 0, [](TrapContext& t) {
      t.set_eax(42);
    });
    // A host exception thrown by a trap is reported as "trap boom failed: out of paper".
    traps["boom"] = machine.add_trap("boom", 0, [](TrapContext&) {
      throw std::runtime_error("out of paper");
    });
    // greedy is registered with 0 bytes of arguments but reads argument 0, so the read is
    // rejected.
    traps["greedy"] = machine.add_trap("greedy", 0, [](TrapContext& t) {
      t.set_eax(t.arg(0));
    });
    // The callback runs write_unmapped under the name inner_cb. The inner fault is wrapped into
    // this trap's failure, and the CPU fault names inner_cb as innermost.
    traps["nested_fault"] =
        machine.add_trap("nested_fault", 0, [this](TrapContext& t) {
          t.machine().call(code["write_unmapped"], {}, "inner_cb");
        });
    traps["nested_stomp"] =
        machine.add_trap("nested_stomp", 0, [this](TrapContext& t) {
          // Runs write_above_frame under the name stomp_cb. The expected message shows this is
          // reported as changing the stack of the module code waiting on the trap.
          t.machine().call(code["write_above_frame"], {}, "stomp_cb");
        });
    traps["recursing"] =
        machine.add_trap("recursing", 0, [this](TrapContext& t) {
          // Calls call_address with its own address, so every level nests another call until the
          // call depth limit of 64 is hit.
          t.machine().call(code["call_address"], {traps["recursing"]},
                           "call_address");
        });
  }

  // Argument or placeholder: a trap name, "<name>+N" (N one digit), or a
  // number.
  uint32_t resolve(const std::string& name) {
    // "<name>+N" drops the last two characters and adds one digit: "ok+1" is the address of ok
    // plus 1. Only a single digit is supported.
    if (name.size() > 2 && name[name.size() - 2] == '+')
      return resolve(name.substr(0, name.size() - 2)) +
             uint32_t(name.back() - '0');
    // Trap names are tried before numbers and routine names, so a trap wins over a routine with
    // the same name.
    if (traps.count(name)) return traps[name];
    if (std::isdigit(static_cast<unsigned char>(name[0])))
      return uint32_t(std::stoul(name, nullptr, 0));
    return code[name];
  }

  // Replaces each {name} by the address of that routine or trap.
  std::string expand(std::string pattern) {
    // Each {…} is replaced, left to right, by the hex text of its address: "{read_after_work+7}"
    // becomes that routine's address plus 7. Every '{' in a pattern needs a matching '}'.
    for (size_t open; (open = pattern.find('{')) != std::string::npos;) {
      const size_t close = pattern.find('}', open);
      pattern.replace(open, close - open + 1,
                      gh::hex(resolve(pattern.substr(open + 1, close - open - 1))));
    }
    return pattern;
  }
};

// One row per faulting routine. The argument strings go through resolve, and the message is a
// regular expression matched against the whole fault text.
struct FaultCase {
  const char* routine;
  std::vector<std::string> args;
  // Selects call_double, whose check expects exactly one value left on the x87 stack rather than
  // none.
  bool returns_double;
  const char* message;  // regular expression; {name} is an address
};

// A "+N" in an eip placeholder is the faulting instruction's offset from the routine's start,
// after its earlier instructions have run.
const FaultCase kFaultCases[] = {
    // memory
    {"read_unmapped", {}, false,
     R"(memory fault reading 0x10 \(eip {read_unmapped}\) in read_unmapped)"},
    {"write_unmapped", {}, false,
     R"(memory fault writing 0xDEAD0000 \(eip {write_unmapped}\) in write_unmapped)"},
    {"read_after_work", {}, false,
     R"(memory fault reading 0x16 \(eip {read_after_work+7}\) in read_after_work)"},
    {"write_after_work", {}, false,
     R"(memory fault writing 0xDEAD0010 \(eip {write_after_work+6}\) in write_after_work)"},
    {"jump_unmapped", {}, false,
     R"(memory fault executing 0x50000000 \(eip 0x50000000\) in jump_unmapped)"},
    {"call_address", {"0x50000000"}, false,
     R"(memory fault executing 0x50000000 \(eip 0x50000000\) in call_address)"},
    // A run is given 0 as its end: reaching it is the same fetch fault.
    {"call_address", {"0"}, false,
     R"(memory fault executing 0x0 \(eip 0x0\) in call_address)"},
    {"recurse_forever", {}, false,
     R"(memory fault writing 0x[0-9A-F]+ \(eip {recurse_forever}\) in recurse_forever)"},
    {"write_byte", {"ok"}, false,
     R"(memory fault writing {ok} \(eip 0x[0-9A-F]+\) in write_byte)"},
    // runaway
    {"spin", {}, false,
     R"(spin: ran more than 100000 instructions \(runaway\))"},
    {"spin_across_blocks", {}, false,
     R"(spin_across_blocks: ran more than 100000 instructions \(runaway\))"},
    // x87 stack
    {"leave_two_on_x87", {}, false,
     R"(leave_two_on_x87: left 2 values on the x87 stack, expected 0)"},
    {"return_no_double", {}, true,
     R"(return_no_double: left 0 values on the x87 stack, expected 1)"},
    {"return_two_doubles", {}, true,
     R"(return_two_doubles: left 2 values on the x87 stack, expected 1)"},
    // callee-saved registers
    {"clobber_ebx", {}, false,
     R"(clobber_ebx: EBX not preserved \(was 0x[0-9A-F]+, returned 0x5\))"},
    {"clobber_esi", {}, false,
     R"(clobber_esi: ESI not preserved \(was 0x[0-9A-F]+, returned 0x0\))"},
    {"clobber_edi", {}, false,
     R"(clobber_edi: EDI not preserved \(was 0x[0-9A-F]+, returned 0x[0-9A-F]+\))"},
    {"clobber_ebp", {}, false,
     R"(clobber_ebp: EBP not preserved \(was 0x[0-9A-F]+, returned 0x[0-9A-F]+\))"},
    // stack discipline
    {"caller_cleans", {"7"}, false,
     R"(caller_cleans: callee removed 0 bytes of arguments, expected 4)"},
    {"removes_too_much", {"7"}, false,
     R"(removes_too_much: callee removed 8 bytes of arguments, expected 4)"},
    // CPU stops
    // module code runs at user privilege
    {"halt", {}, false,
     R"(halt: CPU exception 13 \(general protection fault\) at eip {halt})"},
    {"privileged_debug_register", {}, false,
     R"(privileged_debug_register: CPU exception 13 \(general protection fault\) at eip 0x[0-9A-F]+)"},
    {"privileged_control_register", {}, false,
     R"(privileged_control_register: CPU exception 13 \(general protection fault\) at eip {privileged_control_register})"},
    {"privileged_interrupt_flag", {}, false,
     R"(privileged_interrupt_flag: CPU exception 13 \(general protection fault\) at eip {privileged_interrupt_flag})"},
    {"privileged_cache_flush", {}, false,
     R"(privileged_cache_flush: CPU exception 13 \(general protection fault\) at eip {privileged_cache_flush})"},
    {"privileged_task_switched_flag", {}, false,
     R"(privileged_task_switched_flag: CPU exception 13 \(general protection fault\) at eip {privileged_task_switched_flag})"},
    {"privileged_msr_read", {}, false,
     R"(privileged_msr_read: CPU exception 13 \(general protection fault\) at eip 0x[0-9A-F]+)"},
    {"privileged_msr_write", {}, false,
     R"(privileged_msr_write: CPU exception 13 \(general protection fault\) at eip 0x[0-9A-F]+)"},
    {"privileged_segment_table", {}, false,
     R"(privileged_segment_table: CPU exception 13 \(general protection fault\) at eip 0x[0-9A-F]+)"},
    {"privileged_kernel_segment", {}, false,
     R"(privileged_kernel_segment: CPU exception 13 \(general protection fault\) at eip 0x[0-9A-F]+)"},
    // refused before translation
    {"refused_far_jump_register", {}, false,
     R"(refused_far_jump_register: refused the instruction at eip {refused_far_jump_register_at}: far call or jump through a register)"},
    {"refused_far_call_register", {}, false,
     R"(refused_far_call_register: refused the instruction at eip {refused_far_call_register}: far call or jump through a register)"},
    {"refused_lock_compare", {}, false,
     R"(refused_lock_compare: refused the instruction at eip 0x[0-9A-F]+: lock prefix on an instruction that cannot take it)"},
    {"refused_lock_register_destination", {}, false,
     R"(refused_lock_register_destination: refused the instruction at eip {refused_lock_register_destination}: lock prefix on an instruction that cannot take it)"},
    {"refused_port_input", {}, false,
     R"(refused_port_input: refused the instruction at eip {refused_port_input}: privileged instruction \(port input or output\))"},
    {"refused_port_output", {}, false,
     R"(refused_port_output: refused the instruction at eip {refused_port_output}: privileged instruction \(port input or output\))"},
    {"refused_sysenter", {}, false,
     R"(refused_sysenter: refused the instruction at eip {refused_sysenter}: privileged instruction \(system call or return\))"},
    {"refused_syscall", {}, false,
     R"(refused_syscall: refused the instruction at eip {refused_syscall}: privileged instruction \(system call or return\))"},
    {"refused_inside_immediate", {}, false,
     R"(refused_inside_immediate: refused the instruction at eip {refused_inside_immediate+2}: far call or jump through a register)"},
    {"invalid_instruction", {}, false,
     R"(invalid_instruction: invalid instruction at eip {invalid_instruction})"},
    {"divide_by_zero", {}, false,
     R"(divide_by_zero: CPU exception 0 \(divide error\) at eip 0x[0-9A-F]+)"},
    {"breakpoint", {}, false,
     R"(breakpoint: CPU exception 3 \(breakpoint\) at eip 0x[0-9A-F]+)"},
    // traps
    {"call_address", {"boom"}, false,
     R"(call_address: trap boom failed: out of paper)"},
    {"call_address", {"greedy"}, false,
     R"(call_address: trap greedy failed: argument 0 lies outside its 0 bytes of arguments)"},
    {"call_address", {"nested_fault"}, false,
     R"(call_address: trap nested_fault failed: memory fault writing 0xDEAD0000 \(eip {write_unmapped}\) in inner_cb)"},
    {"call_address", {"nested_stomp"}, false,
     R"(call_address: trap nested_stomp failed: stomp_cb: changed the stack of the module code waiting for it)"},
    {"call_address", {"recursing"}, false,
     R"((call_address: trap recursing failed: )+call_address: call depth limit of 64 exceeded)"},
    {"call_address", {"ok+1"}, false,
     R"(call_address: jumped to {ok+1} on the trap page, where no trap is)"},
};

// After each fault, a plain call and a call through a trap must both still work, which shows the
// fault left the machine usable.
TEST_F(FaultsTest, EachFaultIsReportedAndTheMachineGoesOn) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.routine);
    std::vector<uint32_t> args;
    for (const std::string& a : c.args) args.push_back(resolve(a));
    try {
      if (c.returns_double)
        machine.call_double(code[c.routine], args, c.routine);
      else
        machine.call(code[c.routine], args, c.routine);
      ADD_FAILURE() << "no fault";
    } catch (const EmuFault& e) {
      // Expanded at match time because the addresses depend on where this machine placed the code
      // and the traps.
      EXPECT_TRUE(std::regex_match(e.what(), std::regex(expand(c.message))))
          << e.what();
    }
    EXPECT_EQ(machine.call(code["identity"], {7}, "identity"), 7u);
    EXPECT_EQ(machine.call(code["call_address"], {traps["ok"]}, "ok"), 42u);
  }
}

// A CPU fault is also kept in words every machine uses (the real-loader
// lane compares them with a Windows host's), naming the innermost routine;
// a fault the host's checks find is no CPU fault; the next call clears it.
struct CpuFaultCase {
  const char* routine;
  std::vector<std::string> args;
  // An empty kind marks a fault found by the host's own checks, which records no CPU fault.
  const char* kind;     // "" = no CPU fault
  const char* eip;      // {name} is an address
  // Compared only for the read, write and execute kinds.
  uint32_t address;     // for memory faults
  // For nested calls this is the inner call's name: inner_cb, not call_address.
  const char* innermost;
};

// The last two rows fail on the host's checks (x87 stack, trap exception), so no CPU fault may be
// recorded for them.
const CpuFaultCase kCpuFaultCases[] = {
    {"read_unmapped", {}, "read", "{read_unmapped}", 0x10, "read_unmapped"},
    {"write_after_work", {}, "write", "{write_after_work+6}", 0xDEAD0010, "write_after_work"},
    {"jump_unmapped", {}, "execute", "0x50000000", 0x50000000, "jump_unmapped"},
    {"divide_by_zero", {}, "divide error", "{divide_by_zero+2}", 0, "divide_by_zero"},
    {"invalid_instruction", {}, "invalid instruction", "{invalid_instruction}", 0, "invalid_instruction"},
    {"call_address", {"nested_fault"}, "write", "{write_unmapped}", 0xDEAD0000, "inner_cb"},
    {"leave_two_on_x87", {}, "", "", 0, ""},
    {"call_address", {"boom"}, "", "", 0, ""},
};

TEST_F(FaultsTest, CpuFaultsAreKeptInCommonWords) {
  for (const CpuFaultCase& c : kCpuFaultCases) {
    SCOPED_TRACE(std::string(c.routine) + (c.args.empty() ? "" : " " + c.args[0]));
    std::vector<uint32_t> args;
    for (const std::string& a : c.args) args.push_back(resolve(a));
    // Every case must throw before the recorded fault is inspected.
    EXPECT_THROW(machine.call(code[c.routine], args, c.routine), EmuFault);
    const std::optional<gh::CpuFault>& f = machine.cpu_fault();
    if (std::string(c.kind).empty()) {
      EXPECT_FALSE(f.has_value()) << f->kind;
    } else {
      ASSERT_TRUE(f.has_value());
      EXPECT_EQ(f->kind, c.kind);
      // The eip is compared as hex text so it can match the same {name+N} placeholders as the
      // messages.
      EXPECT_EQ(gh::hex(f->eip), expand(c.eip));
      if (f->kind == "read" || f->kind == "write" || f->kind == "execute") {
        EXPECT_EQ(f->address, c.address);
      }
      EXPECT_EQ(f->routine, c.innermost);
    }
    EXPECT_EQ(machine.call(code["identity"], {7}, "identity"), 7u);
    // A successful call must clear the fault left by the one before it.
    EXPECT_FALSE(machine.cpu_fault().has_value());
  }
}

// With a limit of 3, the outer call is depth 1 and each trap run nests one call deeper. The trap
// runs at depths 1, 2 and 3, and the call it makes from depth 3 exceeds the limit, so calls ends
// at 3.
TEST_F(FaultsTest, CallDepthLimitIsConfigurable) {
  gh::MachineLimits limits;
  limits.max_call_depth = 3;
  Machine shallow(limits);
  emu_test::TestCode shallow_code(shallow, "faults");
  int calls = 0;
  // Declared first because the lambda captures it by reference to pass its own address.
  uint32_t trap = 0;
  trap = shallow.add_trap("again", 0, [&](TrapContext& t) {
    ++calls;
    t.machine().call(shallow_code["call_address"], {trap}, "again_cb");
  });
  EXPECT_THROW(shallow.call(shallow_code["call_address"], {trap}, "outer"),
               EmuFault);
  EXPECT_EQ(calls, 3);
}

}  // namespace
