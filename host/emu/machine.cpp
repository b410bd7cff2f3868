#include "host/emu/machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include "host/emu/code_check.h"
#include "host/emu/guest_memory.h"
#include "host/emu/x87.h"
#include "host/pe/hex.h"

namespace gh {
namespace {


// Address map. Host areas sit high, clear of module images (linked for
// 0x10000000) and of the null page, which stays unmapped.
constexpr uint32_t kArenaBase = Machine::kHostAreasBegin;
constexpr uint32_t kStackTop = 0x7FF00000;  // the stack grows down from here
constexpr uint32_t kStackAboveFrameChecked = 1024;  // bytes above a call's frame kept
constexpr uint32_t kSetupPage = 0x7FFD0000; // descriptor table, read only
constexpr uint32_t kSetupCode = kSetupPage + 0x800;  // iretd into user mode
constexpr uint32_t kTrapBase = 0x7FFE0000;  // one `ret` stub per trap
constexpr uint32_t kTrapStride = 16;
constexpr uint32_t kTrapAreaSize = 0x4000;  // room for 1024 traps
constexpr uint32_t kExitPad = 0x7FFF0000;   // every call returns here
constexpr uint32_t kPage = GuestMemory::kPageSize;
// The `until` address every run is given. Unicorn drops the translated
// block at `until` after each run (so the next run can execute there);
// given 0 it drops nothing, and the runs end at the exit pad through the
// host-code hook anyway. Module code that jumps to 0 ends its run there
// instead of faulting on the fetch: run() reports it as that fetch fault.
constexpr uint64_t kRunUntil = 0;
constexpr uint8_t kHlt = 0xF4;

// Flat 4 GiB segments. Module code runs at privilege 3 as on Windows, so
// privileged and debug-register instructions fault (hlt too: the exit
// pad's hlt never runs, a hook stops each run on reaching it).
constexpr uint64_t flat_descriptor(uint8_t access) {
  return 0xFFFFull | (uint64_t(access) << 40) | (0xCFull << 48);
}
constexpr uint64_t kDescriptors[] = {
    0,                      // null
    flat_descriptor(0x9B),  // 0x08 code, privilege 0 (setup only)
    flat_descriptor(0x93),  // 0x10 data, privilege 0 (setup only)
    flat_descriptor(0xFB),  // 0x1B code, privilege 3
    flat_descriptor(0xF3),  // 0x23 data, privilege 3
};
constexpr uint32_t kKernelCode = 0x08, kKernelData = 0x10;
constexpr uint32_t kUserCode = 0x1B, kUserData = 0x23;

// Callee-saved registers get these values before each call, so a callee
// that changes one is caught whatever its caller held there.
struct SavedRegister {
  int id;
  const char* name;
  uint32_t canary;
};
constexpr SavedRegister kCalleeSaved[] = {
    {UC_X86_REG_EBX, "EBX", 0x0EB0EB0E},
    {UC_X86_REG_ESI, "ESI", 0x0E510E51},
    {UC_X86_REG_EDI, "EDI", 0x0ED10ED1},
    {UC_X86_REG_EBP, "EBP", 0x0EB90EB9},
};

struct Trap {
  std::string name;
  uint32_t arg_bytes;
  bool cdecl;
  bool host_only;
  TrapHandler handler;
};

class TrapCall final : public TrapContext {
 public:
  TrapCall(Machine& machine, const Trap& trap, uint32_t esp)
      : machine_(machine), trap_(trap), esp_(esp) {}

  uint32_t arg(int index) const override {
    check(index, 1);
    return machine_.read_u32(esp_ + 4 + 4 * uint32_t(index));
  }
  double arg_f64(int first_index) const override {
    check(first_index, 2);
    return machine_.read_f64(esp_ + 4 + 4 * uint32_t(first_index));
  }
  void set_eax(uint32_t value) override { eax_ = value; }
  Machine& machine() override { return machine_; }
  const std::string& name() const override { return trap_.name; }
  uint32_t eax() const { return eax_; }

 private:
  // A stdcall trap knows its argument block; reading past it is a host bug.
  // Variadic (cdecl) traps may read as far as their format says.
  void check(int index, int words) const {
    if (index < 0 ||
        (!trap_.cdecl && uint32_t(index + words) * 4 > trap_.arg_bytes))
      throw std::out_of_range("argument " + std::to_string(index) +
                              " lies outside its " +
                              std::to_string(trap_.arg_bytes) +
                              " bytes of arguments");
  }

  Machine& machine_;
  const Trap& trap_;
  uint32_t esp_;
  uint32_t eax_ = 0;
};

std::string interrupt_name(uint32_t number) {
  static const char* const kExceptions[] = {
      "divide error", "debug trap", "NMI", "breakpoint", "overflow",
      "bound range exceeded", "invalid opcode", "device not available",
      "double fault", "coprocessor segment overrun", "invalid TSS",
      "segment not present", "stack fault", "general protection fault",
      "page fault", "reserved exception", "x87 floating-point error",
      "alignment check", "machine check", "SIMD floating-point error"};
  if (number < std::size(kExceptions))
    return "CPU exception " + std::to_string(number) + " (" +
           kExceptions[number] + ")";
  return "software interrupt " + hex(number);
}

// A CPU exception as a fault kind, in the words every machine uses (a
// Windows host names its exception codes the same way).
std::string cpu_exception_kind(uint32_t number) {
  switch (number) {
    case 0: return "divide error";
    case 6: return "invalid instruction";
    case 13: return "general protection fault";
    default: return interrupt_name(number);
  }
}

const char* access_name(uc_mem_type type) {
  switch (type) {
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT:
      return "writing";
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      return "executing";
    default:
      return "reading";
  }
}

void check(uc_err err, const char* doing) {
  if (err != UC_ERR_OK)
    throw EmuFault(std::string("emulator: ") + doing + ": " +
                   uc_strerror(err));
}

}  // namespace

struct Machine::Impl {
  Impl(Machine& self, const MachineLimits& limits);
  ~Impl();

  uint32_t call(uint32_t function, std::span<const uint32_t> args,
                const RoutineName& what, double* st0_result);
  void run(uint32_t eip, const RoutineName& what);
  const Trap* trap_at(uint32_t stub) const;
  uint32_t handle_trap(uint32_t stub, const RoutineName& what);
  bool serve_in_run(uint32_t stub);
  uint32_t serve(const Trap& trap, uint32_t esp, const RoutineName& what);
  [[noreturn]] void throw_stop_reason(uc_err err, const RoutineName& what);
  uint32_t reg(int id) const;

  static void on_instruction(uc_engine* uc, uint64_t address, uint32_t size,
                             void* impl);
  static bool on_invalid_memory(uc_engine* uc, uc_mem_type type,
                                uint64_t address, int size, int64_t value,
                                void* impl);
  static void on_interrupt(uc_engine* uc, uint32_t number, void* impl);
  static void on_host_code(uc_engine* uc, uint64_t address, uint32_t size,
                           void* impl);
  bool check_fetch(uint32_t address, int size);
  void enter_user_mode();
  static void on_watched_write(uc_engine* uc, uc_mem_type type, uint64_t address,
                               int size, int64_t value, void* impl);
  void note_write(uint64_t address, uint64_t size) {
    if (watch.active) watch.note(memory, address, size);
  }

  // Marks a call in progress. A nested call (made by a trap handler while
  // module code waits at its trap) saves the waiting CPU state and puts it
  // back however the nested call ends, so the handler can go on.
  struct Nesting {
    explicit Nesting(Impl& impl);
    ~Nesting();
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    bool outermost() const { return impl.depth == 1; }

    Impl& impl;
    bool completed = false;  // the call returned and passed its checks
  };

  Machine& self;
  const MachineLimits limits;
  uc_engine* uc = nullptr;
  GuestMemory memory;
  uint32_t stack_bottom = 0;
  uint32_t outer_frame_top = 0;  // above the return address of the running call
  uint32_t arena_next = kArenaBase, arena_end = 0;
  std::deque<Trap> traps;  // a deque keeps references valid as traps are added

  // Instruction budget, kept by the code hook.
  uint64_t executed = 0;
  uint64_t budget_end = 0;
  std::unordered_set<uint32_t>* visited = nullptr;  // trace_instructions
  bool out_of_budget = false;
  // Round trips between host and module code, for the bench.
  uint64_t calls_made = 0, traps_served = 0;

  // Why the last run stopped, as the hooks saw it.
  struct {
    bool happened = false;
    uc_mem_type type{};
    uint32_t address = 0, eip = 0;
  } memory_fault;
  struct {
    bool happened = false;
    uint32_t number = 0, eip = 0;
  } interrupt;
  struct {
    bool happened = false;
    uint32_t eip = 0;
    const char* reason = nullptr;
  } refused;
  struct {
    bool happened = false;
    uint32_t eip = 0;
  } reached_host;  // a trap stub or the exit pad, before it ran

  // The routine the current run belongs to, for host-only traps served in
  // the run; the failure of such a trap, rethrown once the run has stopped.
  const RoutineName* running = nullptr;
  std::exception_ptr trap_failure;
  bool serving_in_run = false;

  // The instruction the translator is reading (see check_fetch).
  uint64_t fetch_high = 0;
  uint64_t instruction_end = 0;

  // The range unchanged_by watches: each page is copied before its first
  // write (a memory hook sees module stores; the host's writes call note).
  struct WriteWatch {
    bool active = false;
    uint64_t begin = 0, end = 0;     // page aligned
    std::vector<uint8_t> copied;     // per page of the range
    std::vector<uint32_t> pages;     // the pages copied, in order
    std::vector<uint8_t> before;     // their bytes, a page each
    void note(const GuestMemory& memory, uint64_t address, uint64_t size);
  } watch;

  int depth = 0;
  std::vector<uc_context*> suspended;  // [d - 1]: the state waiting at depth d
  uc_context* pristine = nullptr;      // the CPU as made, to recover faults
  bool faulted = false;                // the last outermost call threw
};

Machine::Impl::Impl(Machine& self_, const MachineLimits& limits_)
    : self(self_), limits(limits_) {
  if (limits.instructions_per_call == 0 || limits.max_call_depth < 1 ||
      limits.stack_size < kPage || limits.stack_size % kPage != 0 ||
      limits.arena_size == 0)
    throw std::invalid_argument("machine limits: zero or unaligned value");
  stack_bottom = kStackTop - limits.stack_size;
  const uint64_t arena_pages =
      (uint64_t(limits.arena_size) + kPage - 1) & ~uint64_t(kPage - 1);
  // One unmapped guard page below the stack turns overflow into a fault.
  if (limits.stack_size > kStackTop - kArenaBase ||
      kArenaBase + arena_pages + kPage > stack_bottom)
    throw std::invalid_argument("machine limits: arena and stack too large");
  arena_end = uint32_t(kArenaBase + limits.arena_size);

  check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc), "open");
  try {
    memory.map(uc, kArenaBase, limits.arena_size, UC_PROT_READ | UC_PROT_WRITE,
               "host arena");
    memory.map(uc, stack_bottom, limits.stack_size,
               UC_PROT_READ | UC_PROT_WRITE, "stack");
    // Module code may run these pages but never change them.
    std::memset(memory.map(uc, kTrapBase, kTrapAreaSize,
                           UC_PROT_READ | UC_PROT_EXEC, "trap stubs"),
                kHlt, kTrapAreaSize);
    std::memset(memory.map(uc, kExitPad, kPage, UC_PROT_READ | UC_PROT_EXEC,
                           "exit pad"),
                kHlt, kPage);
    uint8_t* setup = memory.map(uc, kSetupPage, kPage, UC_PROT_READ,
                                "descriptor table",
                                UC_PROT_READ | UC_PROT_EXEC);
    std::memcpy(setup, kDescriptors, sizeof kDescriptors);
    setup[kSetupCode - kSetupPage] = 0xCF;  // iretd

    // Hooks only reach code translated after they exist: add them all now.
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_CODE,
                      reinterpret_cast<void*>(&on_instruction), this, 1, 0),
          "code hook");
    // Only the stub and exit pages, where every stub is a block of its own.
    // A block hook rather than a second code hook: with two code hooks every
    // module instruction goes through Unicorn's generic helper that walks
    // them; with one, the budget hook is reached directly.
    check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK,
                      reinterpret_cast<void*>(&on_host_code), this, kTrapBase,
                      kExitPad + kPage - 1),
          "host code hook");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID,
                      reinterpret_cast<void*>(&on_invalid_memory), this, 1, 0),
          "memory hook");
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR,
                      reinterpret_cast<void*>(&on_interrupt), this, 1, 0),
          "interrupt hook");
    enter_user_mode();
    check(uc_context_alloc(uc, &pristine), "context");
    check(uc_context_save(uc, pristine), "context");
  } catch (...) {
    uc_close(uc);
    throw;
  }
}

// Loads the descriptor table and returns from privilege 0 to module code's
// privilege 3 with an iretd, the one way into user mode (the emulator
// refuses to load a user stack segment while privilege is 0). The run
// stops at the exit pad (host-code hook) before anything there executes.
void Machine::Impl::enter_user_mode() {
  uc_x86_mmr gdtr{0, kSetupPage, uint32_t(sizeof kDescriptors - 1), 0};
  check(uc_reg_write(uc, UC_X86_REG_GDTR, &gdtr), "descriptor table");
  uint32_t cr0 = 0;
  check(uc_reg_read(uc, UC_X86_REG_CR0, &cr0), "read CR0");
  cr0 |= 1;  // protected mode
  check(uc_reg_write(uc, UC_X86_REG_CR0, &cr0), "protected mode");
  for (auto [id, selector] : {std::pair{UC_X86_REG_SS, kKernelData},
                              {UC_X86_REG_CS, kKernelCode},
                              {UC_X86_REG_DS, kKernelData},
                              {UC_X86_REG_ES, kKernelData}})
    check(uc_reg_write(uc, id, &selector), "segment register");
  const uint32_t frame[] = {kExitPad, kUserCode, 0x202, kStackTop, kUserData};
  const uint32_t esp = kStackTop - sizeof frame;
  memory.write(esp, frame, sizeof frame);
  check(uc_reg_write(uc, UC_X86_REG_ESP, &esp), "stack");
  budget_end = UINT64_MAX;
  const uc_err err = uc_emu_start(uc, kSetupCode, kRunUntil, 0, 0);
  budget_end = executed = 0;
  uint32_t cs = 0, ss = 0;
  uc_reg_read(uc, UC_X86_REG_CS, &cs);
  uc_reg_read(uc, UC_X86_REG_SS, &ss);
  if (err != UC_ERR_OK || interrupt.happened || cs != kUserCode ||
      ss != kUserData)
    throw EmuFault("emulator: cannot enter user mode");
  for (int id : {UC_X86_REG_DS, UC_X86_REG_ES})
    check(uc_reg_write(uc, id, &kUserData), "segment register");
  memory.protect(uc, kSetupPage, kPage, UC_PROT_READ, false);
}

Machine::Impl::~Impl() {
  for (uc_context* context : suspended) uc_context_free(context);
  if (pristine) uc_context_free(pristine);
  uc_close(uc);  // before `memory` releases the buffers the engine maps
}

uint32_t Machine::Impl::reg(int id) const {
  uint32_t value = 0;
  uc_reg_read(uc, id, &value);
  return value;
}

// Counts module instructions and stops the run, before the instruction
// executes, when the call's budget is spent. Host stubs do not count.
void Machine::Impl::on_instruction(uc_engine* uc, uint64_t address, uint32_t,
                                   void* opaque) {
  auto* impl = static_cast<Impl*>(opaque);
  if (address >= kSetupPage) return;
  if (impl->executed >= impl->budget_end) {
    impl->out_of_budget = true;
    uc_emu_stop(uc);
    return;
  }
  ++impl->executed;
  if (impl->visited) impl->visited->insert(uint32_t(address));
}

// The code hook keeps EIP exact, so this names the faulting instruction.
// Module images are mapped without execute for the emulator, so the
// translator's first read of each of their code bytes comes here first.
bool Machine::Impl::on_invalid_memory(uc_engine* uc, uc_mem_type type,
                                      uint64_t address, int size, int64_t,
                                      void* opaque) {
  auto* impl = static_cast<Impl*>(opaque);
  if (type == UC_MEM_FETCH_PROT && !impl->refused.happened &&
      impl->memory.allows(uint32_t(address), 1, UC_PROT_EXEC))
    return impl->check_fetch(uint32_t(address), size);
  uint32_t eip = 0;
  uc_reg_read(uc, UC_X86_REG_EIP, &eip);
  impl->memory_fault = {true, type, uint32_t(address), eip};
  return false;
}

// The translator reads each instruction's bytes in order, once per
// translated block (blocks are kept, so this costs nothing once code has
// run). A read that does not continue the previous one starts a block; a
// read at the end of the instruction decoded last starts the next one.
// Each instruction is decoded when its first byte is read, and refused
// before the translator sees the rest.
bool Machine::Impl::check_fetch(uint32_t address, int size) {
  if (address != fetch_high || address >= instruction_end) {
    uint8_t bytes[15];
    size_t available = 0;
    while (available < sizeof bytes) {
      const uint8_t* byte = memory.find(address + uint32_t(available), 1);
      if (!byte || address + available > UINT32_MAX) break;
      bytes[available++] = *byte;
    }
    const emu_detail::InstructionCheck checked =
        emu_detail::check_instruction(bytes, available);
    if (checked.refusal) {
      refused = {true, address, checked.refusal};
      return false;
    }
    instruction_end =
        uint64_t(address) + (checked.length ? checked.length : available);
  }
  fetch_high = uint64_t(address) + uint32_t(std::max(size, 1));
  return true;
}

// Module code reached a trap stub or returned to the exit pad: the run ends
// before anything there runs (the pad's hlt would fault in user mode),
// unless the stub's trap is host-only and served here.
void Machine::Impl::on_host_code(uc_engine* uc, uint64_t address, uint32_t,
                                 void* opaque) {
  auto* impl = static_cast<Impl*>(opaque);
  if (impl->serve_in_run(uint32_t(address))) return;
  impl->reached_host = {true, uint32_t(address)};
  uc_emu_stop(uc);
}

// A host-only trap: served here, in the run, and the stub's `ret` returns
// to module code. Nothing may be thrown through the emulator: a failure is
// kept, the run stops before the `ret`, and run() throws it.
bool Machine::Impl::serve_in_run(uint32_t stub) {
  const Trap* trap = trap_at(stub);
  if (!trap || !trap->host_only || !running) return false;
  serving_in_run = true;
  try {
    uint32_t eax = serve(*trap, reg(UC_X86_REG_ESP), *running);
    check(uc_reg_write(uc, UC_X86_REG_EAX, &eax), "trap result");
  } catch (...) {
    trap_failure = std::current_exception();
    uc_emu_stop(uc);
  }
  serving_in_run = false;
  return true;
}

void Machine::Impl::on_interrupt(uc_engine* uc, uint32_t number,
                                 void* opaque) {
  auto* impl = static_cast<Impl*>(opaque);
  uint32_t eip = 0;
  uc_reg_read(uc, UC_X86_REG_EIP, &eip);
  impl->interrupt = {true, number, eip};
  uc_emu_stop(uc);
}

Machine::Impl::Nesting::Nesting(Impl& impl_) : impl(impl_) {
  if (impl.depth > 0) {
    if (impl.suspended.size() < size_t(impl.depth)) {
      uc_context* context = nullptr;
      check(uc_context_alloc(impl.uc, &context), "context");
      impl.suspended.push_back(context);
    }
    check(uc_context_save(impl.uc, impl.suspended[impl.depth - 1]),
          "context");
  } else if (impl.faulted) {
    // Whatever the faulting code left in segment, flag or FPU registers.
    uc_context_restore(impl.uc, impl.pristine);
  }
  ++impl.depth;
}

Machine::Impl::Nesting::~Nesting() {
  --impl.depth;
  if (impl.depth > 0)
    uc_context_restore(impl.uc, impl.suspended[impl.depth - 1]);
  else
    impl.faulted = !completed;
}

uint32_t Machine::Impl::call(uint32_t function,
                             std::span<const uint32_t> args,
                             const RoutineName& what, double* st0_result) {
  ++calls_made;
  if (serving_in_run)
    throw std::logic_error("a host-only trap called module code (" + what.text() + ")");
  if (depth >= limits.max_call_depth)
    throw EmuFault(what.text() + ": call depth limit of " +
                   std::to_string(limits.max_call_depth) + " exceeded");
  Nesting nesting(*this);

  // The outermost call starts a fresh stack and budget; a nested call builds
  // its frame below the waiting module code's ESP and shares the budget.
  uint32_t base = kStackTop;
  if (nesting.outermost()) {
    budget_end = executed + std::min(limits.instructions_per_call,
                                     UINT64_MAX - executed);
    self.cpu_fault_.reset();
  } else {
    base = reg(UC_X86_REG_ESP);
  }
  const uint32_t frame = 4 * uint32_t(args.size() + 1);
  if (base > kStackTop || base < stack_bottom + frame)
    throw EmuFault(what.text() + ": no room on the stack for the call (ESP " +
                   hex(base) + ")");
  const uint32_t entry_esp = base - frame;
  uint8_t* stack = memory.find(entry_esp, frame);
  std::memcpy(stack, &kExitPad, 4);
  if (!args.empty()) std::memcpy(stack + 4, args.data(), args.size_bytes());

  // EFLAGS with the direction flag clear, as the calling convention says.
  uint32_t esp = entry_esp, eflags = 0x202;
  uint32_t canaries[4];
  for (int i = 0; i < 4; ++i) canaries[i] = kCalleeSaved[i].canary;
  uint16_t control = x87::kControlWord, status = 0, tags = x87::kAllEmptyTags;
  int ids[] = {UC_X86_REG_ESP,    kCalleeSaved[0].id, kCalleeSaved[1].id,
               kCalleeSaved[2].id, kCalleeSaved[3].id, UC_X86_REG_EFLAGS,
               UC_X86_REG_FPCW,   UC_X86_REG_FPSW,    UC_X86_REG_FPTAG};
  void* in[] = {&esp,         &canaries[0], &canaries[1],
                &canaries[2], &canaries[3], &eflags,
                &control,     &status,      &tags};
  check(uc_reg_write_batch(uc, ids, in, int(std::size(ids))),
        "set registers");

  // The frame of the module code waiting for a nested call (from the
  // return address of its service call up to the return address of its own
  // call, at most kStackAboveFrameChecked bytes) is not the callee's to
  // change.
  const uint32_t above = nesting.outermost() ? 0 : std::min(kStackAboveFrameChecked, outer_frame_top - base);
  std::string callers(above, '\0');
  if (above != 0) std::memcpy(callers.data(), memory.find(base, above), above);
  const uint32_t waiting_frame_top = std::exchange(outer_frame_top, entry_esp + 4);

  try {
    run(function, what);
  } catch (...) {
    outer_frame_top = waiting_frame_top;
    throw;
  }
  outer_frame_top = waiting_frame_top;
  if (above != 0 && std::memcmp(callers.data(), memory.find(base, above), above) != 0)
    throw EmuFault(what.text() + ": changed the stack of the module code waiting for it");
  uint32_t eax = 0, saved[4] = {};
  int out_ids[] = {UC_X86_REG_EAX,    UC_X86_REG_ESP,     kCalleeSaved[0].id,
                   kCalleeSaved[1].id, kCalleeSaved[2].id, kCalleeSaved[3].id,
                   UC_X86_REG_FPSW,   UC_X86_REG_FPTAG};
  void* out[] = {&eax,      &esp,      &saved[0], &saved[1],
                 &saved[2], &saved[3], &status,   &tags};
  check(uc_reg_read_batch(uc, out_ids, out, int(std::size(out_ids))),
        "read registers");

  if (esp != base)
    throw EmuFault(what.text() + ": callee removed " +
                   std::to_string(int64_t(esp) - int64_t(entry_esp) - 4) +
                   " bytes of arguments, expected " +
                   std::to_string(args.size_bytes()));
  for (int i = 0; i < 4; ++i)
    if (saved[i] != kCalleeSaved[i].canary)
      throw EmuFault(what.text() + ": " + kCalleeSaved[i].name +
                     " not preserved (was " + hex(kCalleeSaved[i].canary) +
                     ", returned " + hex(saved[i]) + ")");
  const int expected_values = st0_result ? 1 : 0;
  const int values = x87::values_on_stack(tags);
  if (values != expected_values)
    throw EmuFault(what.text() + ": left " + std::to_string(values) +
                   " values on the x87 stack, expected " +
                   std::to_string(expected_values));
  if (x87::stack_top(status) != (8 - expected_values) % 8)
    throw EmuFault(what.text() + ": left the x87 stack top at register " +
                   std::to_string(x87::stack_top(status)) + ", expected " +
                   std::to_string((8 - expected_values) % 8));
  if (st0_result) {
    uint8_t st0[16] = {};
    check(uc_reg_read(uc, UC_X86_REG_ST0, st0), "read ST0");
    *st0_result = x87::extended_to_double(st0);
    // Pop the result: the next call, or the restored caller, starts empty.
    status = 0;
    tags = x87::kAllEmptyTags;
    int fpu_ids[] = {UC_X86_REG_FPSW, UC_X86_REG_FPTAG};
    void* fpu[] = {&status, &tags};
    check(uc_reg_write_batch(uc, fpu_ids, fpu, 2), "pop ST0");
  }
  nesting.completed = true;
  return eax;
}

// Runs module code from `eip` until it returns to the exit pad, serving
// each trap it calls on the way. Unicorn is never entered recursively: a
// trap that may call module code ends the run, the handler runs here, and a
// new run resumes at the trap's return address (host-only traps are served
// within the run, see serve_in_run).
void Machine::Impl::run(uint32_t eip, const RoutineName& what) {
  for (;;) {
    out_of_budget = memory_fault.happened = interrupt.happened =
        refused.happened = reached_host.happened = false;
    fetch_high = instruction_end = 0;
    running = &what;
    // The host-code hook ends the run on the first instruction of the exit
    // pad or of a stub whose trap may call module code.
    const uc_err err = uc_emu_start(uc, eip, kRunUntil, 0, 0);
    running = nullptr;
    if (trap_failure) std::rethrow_exception(std::exchange(trap_failure, nullptr));
    if (err != UC_ERR_OK || out_of_budget || memory_fault.happened ||
        refused.happened || interrupt.happened)
      throw_stop_reason(err, what);
    const uint32_t pc =
        reached_host.happened ? reached_host.eip : reg(UC_X86_REG_EIP);
    if (pc - kExitPad < kPage) return;
    if (pc - kTrapBase < kTrapAreaSize) {
      eip = handle_trap(pc, what);
      continue;
    }
    if (pc == kRunUntil)  // where a fetch would have faulted
      throw EmuFault("memory fault executing " + hex(pc) + " (eip " + hex(pc) +
                     ") in " + what.text());
    throw EmuFault(what.text() + ": emulation stopped at eip " + hex(pc));
  }
}

const Trap* Machine::Impl::trap_at(uint32_t stub) const {
  const uint32_t offset = stub - kTrapBase;
  if (offset >= kTrapAreaSize || offset % kTrapStride != 0 ||
      offset / kTrapStride >= traps.size())
    return nullptr;
  return &traps[offset / kTrapStride];
}

uint32_t Machine::Impl::handle_trap(uint32_t stub, const RoutineName& what) {
  const Trap* trap = trap_at(stub);
  if (!trap)
    throw EmuFault(what.text() + ": jumped to " + hex(stub) +
                   " on the trap page, where no trap is");
  const uint32_t esp = reg(UC_X86_REG_ESP);
  uint32_t return_address = 0;
  if (const uint8_t* slot = memory.find(esp, 4)) std::memcpy(&return_address, slot, 4);
  uint32_t eax = serve(*trap, esp, what);
  // Return as the trap's convention says: stdcall also drops the arguments.
  uint32_t new_esp = esp + 4 + (trap->cdecl ? 0 : trap->arg_bytes);
  int ids[] = {UC_X86_REG_EAX, UC_X86_REG_ESP};
  void* values[] = {&eax, &new_esp};
  check(uc_reg_write_batch(uc, ids, values, 2), "trap return");
  return return_address;
}

// Runs the handler of a trap module code called with `esp` and returns its
// EAX.
uint32_t Machine::Impl::serve(const Trap& trap, uint32_t esp,
                              const RoutineName& what) {
  ++traps_served;
  if (!memory.find(esp, 4))
    throw EmuFault(what.text() + ": called trap " + trap.name + " with ESP " +
                   hex(esp) + " outside memory");
  TrapCall context(self, trap, esp);
  try {
    trap.handler(context);
  } catch (const std::exception& e) {
    // A service's message may begin with its own name ("_snprintf: ..."),
    // which the trap's name already says.
    std::string reason = e.what();
    const std::string service = trap.name.substr(trap.name.rfind('.') + 1) + ": ";
    if (reason.rfind(service, 0) == 0) reason.erase(0, service.size());
    throw EmuFault(what.text() + ": trap " + trap.name + " failed: " + reason);
  } catch (...) {
    throw EmuFault(what.text() + ": trap " + trap.name + " failed");
  }
  return context.eax();
}

void Machine::Impl::throw_stop_reason(uc_err err, const RoutineName& what) {
  if (refused.happened)
    throw EmuFault(what.text() + ": refused the instruction at eip " +
                   hex(refused.eip) + ": " + refused.reason);
  if (out_of_budget)
    throw EmuFault(what.text() + ": ran more than " +
                   std::to_string(limits.instructions_per_call) +
                   " instructions (runaway)");
  if (memory_fault.happened) {
    const std::string kind = access_name(memory_fault.type);
    self.cpu_fault_ = CpuFault{.kind = kind == "writing" ? "write" : kind == "executing" ? "execute" : "read",
                               .eip = memory_fault.eip,
                               .address = memory_fault.address,
                               .routine = what.text()};
    throw EmuFault(std::string("memory fault ") +
                   access_name(memory_fault.type) + " " +
                   hex(memory_fault.address) + " (eip " +
                   hex(memory_fault.eip) + ") in " + what.text());
  }
  if (interrupt.happened) {
    self.cpu_fault_ = CpuFault{.kind = cpu_exception_kind(interrupt.number),
                               .eip = interrupt.eip,
                               .routine = what.text()};
    throw EmuFault(what.text() + ": " + interrupt_name(interrupt.number) +
                   " at eip " + hex(interrupt.eip));
  }
  const uint32_t eip = reg(UC_X86_REG_EIP);
  if (err == UC_ERR_INSN_INVALID) {
    self.cpu_fault_ = CpuFault{.kind = "invalid instruction", .eip = eip, .routine = what.text()};
    throw EmuFault(what.text() + ": invalid instruction at eip " + hex(eip));
  }
  throw EmuFault(what.text() + ": emulation stopped at eip " + hex(eip) + ": " +
                 uc_strerror(err));
}

// ---- Machine ----

Machine::Machine(MachineLimits limits)
    : impl_(std::make_unique<Impl>(*this, limits)) {}

Machine::~Machine() = default;

void Machine::map_image(uint32_t address, std::span<const uint8_t> bytes,
                        uint32_t size) {
  if (bytes.size() > size)
    throw EmuFault("cannot map image at " + hex(address) + ": " +
                   std::to_string(bytes.size()) + " bytes exceed its size " +
                   std::to_string(size));
  uint8_t* host = impl_->memory.map(impl_->uc, address, size, UC_PROT_ALL,
                                    "image", UC_PROT_READ | UC_PROT_WRITE);
  if (!bytes.empty()) std::memcpy(host, bytes.data(), bytes.size());
}

void Machine::map_shared_image(uint32_t address, const ImageBytes& bytes,
                               uint32_t size) {
  const auto pages = [](uint64_t n) { return (n + kPage - 1) / kPage; };
  const int file = address % kPage == 0 && bytes.size() <= size &&
                           pages(bytes.size()) == pages(size)
                       ? bytes.file()
                       : -1;
  if (file < 0) return map_image(address, std::span<const uint8_t>(bytes), size);
  impl_->memory.map(impl_->uc, address, size, UC_PROT_ALL, "image",
                    UC_PROT_READ | UC_PROT_WRITE, file);
}

void Machine::protect_image(uint32_t address, uint32_t size, bool writable,
                            bool executable) {
  if (uint64_t(address) + size <= kHostAreasBegin)
    impl_->memory.protect(
        impl_->uc, address, size,
        UC_PROT_READ | (writable ? UC_PROT_WRITE : 0) |
            (executable ? UC_PROT_EXEC : 0),
        false);
  else
    throw EmuFault("cannot protect " + hex(address) + ": not module image");
}

void Machine::write(uint32_t address, const void* data, size_t size) {
  impl_->note_write(address, size);
  impl_->memory.write(address, data, size);
}

void Machine::write_as_module(uint32_t address, const void* data,
                              size_t size) {
  if (impl_->memory.allows(address, size, UC_PROT_WRITE)) impl_->note_write(address, size);
  impl_->memory.write_as_module(address, data, size);
}

bool Machine::module_may_write(uint32_t address, size_t size) const {
  return impl_->memory.allows(address, size, UC_PROT_WRITE);
}

void Machine::read(uint32_t address, void* data, size_t size) const {
  impl_->memory.read(address, data, size);
}

namespace {
template <typename T>
T load(const GuestMemory& memory, uint32_t address) {
  T value;
  memory.read(address, &value, sizeof value);
  return value;
}
}  // namespace

uint32_t Machine::read_u32(uint32_t address) const { return load<uint32_t>(impl_->memory, address); }
int32_t Machine::read_i32(uint32_t address) const { return load<int32_t>(impl_->memory, address); }
double Machine::read_f64(uint32_t address) const { return load<double>(impl_->memory, address); }
float Machine::read_f32(uint32_t address) const { return load<float>(impl_->memory, address); }

void Machine::write_u32(uint32_t address, uint32_t value) {
  write(address, &value, sizeof value);
}

void Machine::write_f64(uint32_t address, double value) {
  write(address, &value, sizeof value);
}

std::string Machine::read_cstring(uint32_t address, size_t max_length) const {
  std::string text;
  for (size_t i = 0; i < max_length;) {
    // The rest of the page in one piece, then the next page.
    const uint32_t at = address + uint32_t(i);
    const size_t in_page = std::min<size_t>(max_length - i, kPage - (at & (kPage - 1)));
    const char* host = reinterpret_cast<const char*>(impl_->memory.find(at, in_page));
    if (!host) {
      char c;
      impl_->memory.read(at, &c, 1);  // throws: the byte is unmapped
      throw EmuFault("host read of unmapped memory at " + hex(at));
    }
    const size_t length = strnlen(host, in_page);
    text.append(host, length);
    if (length < in_page) break;
    i += in_page;
  }
  return text;
}

bool Machine::holds(uint32_t address, std::span<const uint8_t> bytes) const {
  for (size_t at = 0; at < bytes.size();) {
    // A page at a time: regions lie page by page in the page table.
    const uint32_t where = address + uint32_t(at);
    const size_t n = std::min<size_t>(bytes.size() - at, kPage - (where & (kPage - 1)));
    const uint8_t* host = impl_->memory.find(where, n);
    if (!host || std::memcmp(host, bytes.data() + at, n) != 0) return false;
    at += n;
  }
  return true;
}

bool Machine::is_mapped(uint32_t address, size_t size) const {
  return impl_->memory.is_mapped(address, size);
}

uint32_t Machine::arena_in_use_end() const { return impl_->arena_next; }

uint32_t Machine::alloc(uint32_t size, uint32_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    throw std::invalid_argument("alloc: alignment must be a power of two");
  const uint64_t start =
      (uint64_t(impl_->arena_next) + alignment - 1) & ~uint64_t(alignment - 1);
  if (start + size > impl_->arena_end)
    throw EmuFault("host arena full: cannot allocate " +
                   std::to_string(size) + " bytes");
  impl_->arena_next = uint32_t(start + size);
  return uint32_t(start);
}

uint32_t Machine::add_trap(const std::string& name, uint32_t arg_bytes,
                           TrapHandler handler, bool cdecl, TrapScope scope) {
  if (arg_bytes % 4 != 0 || !handler)
    throw std::invalid_argument("trap " + name +
                                ": arguments must be whole 32-bit words and "
                                "the handler set");
  auto& traps = impl_->traps;
  if ((traps.size() + 1) * kTrapStride > kTrapAreaSize)
    throw EmuFault("trap " + name + ": no room for more than " +
                   std::to_string(kTrapAreaSize / kTrapStride) + " traps");
  if (arg_bytes > 0xFFFF)
    throw std::invalid_argument("trap " + name + ": too many argument bytes");
  traps.push_back({name, arg_bytes, cdecl, scope == TrapScope::host_only,
                   std::move(handler)});
  const uint32_t stub = kTrapBase + uint32_t(traps.size() - 1) * kTrapStride;
  // The stub returns as the convention says (`ret` or stdcall's `ret N`):
  // host-only traps are served by the hook before it and let it run. A
  // block translated from the stub's old bytes is dropped.
  if (cdecl) {
    const uint8_t ret = 0xC3;
    impl_->memory.write(stub, &ret, 1);
  } else {
    const uint8_t ret[] = {0xC2, uint8_t(arg_bytes), uint8_t(arg_bytes >> 8)};
    impl_->memory.write(stub, ret, sizeof ret);
  }
  uc_ctl_remove_cache(impl_->uc, stub, stub + kTrapStride);
  return stub;
}

uint32_t Machine::call(uint32_t function, std::span<const uint32_t> args,
                       RoutineName what) {
  return impl_->call(function, args, what, nullptr);
}

double Machine::call_double(uint32_t function, std::span<const uint32_t> args,
                            RoutineName what) {
  double result = 0;
  impl_->call(function, args, what, &result);
  return result;
}

void Machine::trace_instructions(std::unordered_set<uint32_t>* visited) { impl_->visited = visited; }
uint64_t Machine::instructions_executed() const { return impl_->executed; }
uint64_t Machine::calls_made() const { return impl_->calls_made; }
uint64_t Machine::traps_served() const { return impl_->traps_served; }

void Machine::Impl::WriteWatch::note(const GuestMemory& memory,
                                      uint64_t address, uint64_t size) {
  const uint64_t from = std::max<uint64_t>(address, begin);
  const uint64_t to = std::min<uint64_t>(address + size, end);
  for (uint64_t page = from & ~uint64_t(kPage - 1); page < to; page += kPage) {
    uint8_t& seen = copied[(page - begin) / kPage];
    if (seen) continue;
    seen = 1;
    if (const uint8_t* host = memory.find(uint32_t(page), kPage)) {
      pages.push_back(uint32_t(page));
      before.insert(before.end(), host, host + kPage);
    }
  }
}

// Called before each store of module code that starts in the watched range
// or just below it (a store may reach into the range from there).
void Machine::Impl::on_watched_write(uc_engine*, uc_mem_type, uint64_t address,
                                     int size, int64_t, void* opaque) {
  auto* impl = static_cast<Impl*>(opaque);
  impl->note_write(address, uint64_t(std::max(size, 1)));
}

bool Machine::unchanged_by(uint32_t address, uint32_t size,
                           const std::function<void()>& work) {
  Impl& m = *impl_;
  auto& w = m.watch;
  if (w.active) throw std::logic_error("unchanged_by: watches do not nest");
  if (size == 0) {
    work();
    return true;
  }
  w.begin = address & ~(kPage - 1);
  w.end = (uint64_t(address) + size + kPage - 1) & ~uint64_t(kPage - 1);
  w.copied.assign((w.end - w.begin) / kPage, 0);
  w.pages.clear();
  w.before.clear();
  // A store is reported at its first byte: one of up to 16 bytes that
  // starts below the range can still reach into it.
  constexpr uint32_t kWidestStore = 16;
  uc_hook hook = 0;
  check(uc_hook_add(m.uc, &hook, UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(&Impl::on_watched_write), &m,
                    w.begin >= kWidestStore ? w.begin - kWidestStore : 0,
                    w.end - 1),
        "write watch");
  w.active = true;
  struct End {
    Impl& m;
    uc_hook hook;
    ~End() {
      m.watch.active = false;
      uc_hook_del(m.uc, hook);
    }
  } end{m, hook};
  work();
  for (size_t i = 0; i < w.pages.size(); ++i) {
    const uint8_t* host = m.memory.find(w.pages[i], kPage);
    if (!host || std::memcmp(host, w.before.data() + i * kPage, kPage) != 0) return false;
  }
  return true;
}

void Machine::charge(uint64_t units, const std::string& work) {
  Impl& m = *impl_;
  if (m.depth == 0) return;
  if (units >= m.budget_end - m.executed) {
    m.executed = m.budget_end;
    throw EmuFault(work + ": host work ran the call past its budget of " +
                   std::to_string(m.limits.instructions_per_call) +
                   " instructions (runaway)");
  }
  m.executed += units;
}

}  // namespace gh
