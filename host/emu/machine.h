// A 32-bit x86 machine (Unicorn) that runs gauge module code.
//
// Memory: the module image, a stack, a host arena for records the host
// owns (services table, image records, text buffers) and a page of trap
// stubs. Module code calls host functions through traps; the host calls
// module code with the stdcall convention through call()/call_double().
//
// Re-entrancy: a trap handler may itself call module code (a service such
// as element_list_update runs element callbacks while the module's update
// routine waits at the trap). Each call runs its own loop of emulator runs
// and saves and restores the CPU context around nested work, so there is no
// nesting inside Unicorn itself.
//
// Every call is checked afterwards: the callee must have removed exactly
// its own arguments, kept EBX/ESI/EDI/EBP, and left the x87 stack as the
// convention says (empty, or one value for double results); a nested call
// must leave the frame of the module code waiting for it as it was. A CPU
// fault is also kept as cpu_fault() (guest_machine.h). Each call is
// bounded by an instruction budget. Any violation, memory fault or runaway
// raises EmuFault naming the fault and the routine (`what`) that ran.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "host/emu/guest_machine.h"
#include "host/pe/pe_image.h"

namespace gh {

struct MachineLimits {
  uint64_t instructions_per_call = 5'000'000;  // whole call, nested included
  uint32_t stack_size = 256 * 1024;
  uint32_t arena_size = 16 * 1024 * 1024;
  int max_call_depth = 64;
};

class Machine;

// What a trap handler sees: its stdcall arguments and where to put results.
class TrapContext {
 public:
  virtual ~TrapContext() = default;
  virtual uint32_t arg(int index) const = 0;          // 32-bit argument i
  virtual double arg_f64(int first_index) const = 0;  // double at args i,i+1
  virtual void set_eax(uint32_t value) = 0;
  virtual Machine& machine() = 0;
  virtual const std::string& name() const = 0;
};

using TrapHandler = std::function<void(TrapContext&)>;

// Whether a trap handler may call module code. A host-only handler runs
// inside the emulator's run, from the hook that sees module code reach its
// stub, and the stub's own `ret` returns to module code: no stop and restart
// of the emulator. A handler that may call module code (whose calls need
// runs of their own) ends the run and is served between runs.
enum class TrapScope { may_call_module, host_only };

class Machine final : public GuestMachine {
 public:
  explicit Machine(MachineLimits limits = {});
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- memory ----
  // The machine's own areas (arena, stack, traps) lie at and above this
  // address; module images go below it.
  static constexpr uint32_t kHostAreasBegin = 0x60000000;

  // Maps [address, address + size) (page aligned by the machine) read/write/
  // execute and copies `bytes` to its start. Throws EmuFault if the pages
  // overlap mapped memory.
  void map_image(uint32_t address, std::span<const uint8_t> bytes,
                 uint32_t size);
  // The same from image bytes other machines may map too: when the bytes
  // fill `size` and have a file, the pages are mapped from it copy-on-write
  // (pages module code and host never write stay shared), else copied.
  void map_shared_image(uint32_t address, const ImageBytes& bytes, uint32_t size);
  // Narrows what module code may do with the image pages covering the
  // range (a section): read always, write and execute as given.
  void protect_image(uint32_t address, uint32_t size, bool writable,
                     bool executable);
  // Host writes: `write` may change any mapped byte (the host's own
  // records); `write_as_module` is for writes through pointers module code
  // gave, and throws EmuFault unless module code could write there itself.
  void write(uint32_t address, const void* data, size_t size) override;
  void write_as_module(uint32_t address, const void* data, size_t size) override;
  bool module_may_write(uint32_t address, size_t size) const override;
  void read(uint32_t address, void* data, size_t size) const override;
  uint32_t read_u32(uint32_t address) const override;
  int32_t read_i32(uint32_t address) const override;
  double read_f64(uint32_t address) const override;
  float read_f32(uint32_t address) const override;
  void write_u32(uint32_t address, uint32_t value) override;
  void write_f64(uint32_t address, double value) override;
  // True if memory at `address` holds exactly `bytes` (compared in place,
  // no copy); false also where it is not mapped.
  bool holds(uint32_t address, std::span<const uint8_t> bytes) const;
  // Runs `work` and tells whether [address, address + size) holds the same
  // bytes afterwards. Nothing is copied up front: while `work` runs, a page
  // of the range is copied when module code or the host (write,
  // write_as_module, write_u32, write_f64) first writes to it, and only
  // those pages are compared, so writes of equal bytes change nothing.
  // What `work` throws passes through. Watches do not nest.
  bool unchanged_by(uint32_t address, uint32_t size,
                    const std::function<void()>& work) override;
  // Reads a zero-terminated string of at most max_length bytes.
  std::string read_cstring(uint32_t address, size_t max_length = 256) const override;
  // True if [address, address + size) is mapped.
  bool is_mapped(uint32_t address, size_t size) const override;

  // Zeroed memory in the host arena, aligned; throws EmuFault when full.
  uint32_t alloc(uint32_t size, uint32_t alignment = 8) override;
  // The part of the arena handed out so far: [kHostAreasBegin, this).
  uint32_t arena_in_use_end() const;

  // ---- traps ----
  // A host function reachable from module code at the returned address.
  // arg_bytes: bytes the callee removes (stdcall), or cdecl = true for
  // variadic functions the caller cleans up. A stdcall handler may read
  // only its arg_bytes; anything a handler throws fails the module routine
  // that called the trap with an EmuFault naming the trap. A host-only
  // handler that calls module code all the same fails that way too.
  uint32_t add_trap(const std::string& name, uint32_t arg_bytes,
                    TrapHandler handler, bool cdecl = false,
                    TrapScope scope = TrapScope::may_call_module);

  // ---- calls into module code (stdcall) ----
  uint32_t call(uint32_t function, std::span<const uint32_t> args,
                RoutineName what) override;
  double call_double(uint32_t function, std::span<const uint32_t> args,
                     RoutineName what) override;
  using GuestMachine::call;
  using GuestMachine::call_double;

  // Every address of module code executed from now on is added to
  // `visited` too (null: none), for measuring what runs reached.
  void trace_instructions(std::unordered_set<uint32_t>* visited);

  // Instructions executed by module code since the machine was made.
  uint64_t instructions_executed() const;
  // Calls into module code (nested ones included) and traps served since
  // the machine was made.
  uint64_t calls_made() const;
  uint64_t traps_served() const;

  // Host work done for module code (elements installed, bytes formatted,
  // events queued), in instruction-sized units: it counts against the
  // running call's budget like module instructions, so a loop of service
  // calls is stopped like a loop of instructions. Throws EmuFault once the
  // budget is spent; outside a call it does nothing.
  void charge(uint64_t units, const std::string& work) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gh
