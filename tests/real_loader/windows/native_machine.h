// The machine of the Windows-side host: module code runs on the real CPU in
// this 32-bit process, so guest addresses are plain pointers.
#pragma once
#include <cstdint>
#include <exception>

#include "host/emu/guest_machine.h"

namespace real_loader {

class NativeMachine final : public gh::GuestMachine {
 public:
  explicit NativeMachine(uint32_t arena_size = 16 * 1024 * 1024);
  ~NativeMachine() override;
  NativeMachine(const NativeMachine&) = delete;
  NativeMachine& operator=(const NativeMachine&) = delete;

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
  std::string read_cstring(uint32_t address, size_t max_length = 256) const override;
  bool is_mapped(uint32_t address, size_t size) const override;  // readable
  uint32_t alloc(uint32_t size, uint32_t alignment = 8) override;
  // The real CPU runs without an instruction budget: nothing to count.
  void charge(uint64_t, const std::string&) override {}

  // stdcall calls with at most 4 argument words. Each starts with the x87
  // control word Windows threads start with (0x027F: nearest, 53 bits), as
  // the substitute host does; the stack pointer must come back where it was.
  uint32_t call(uint32_t function, std::span<const uint32_t> args,
                gh::RoutineName what) override;
  double call_double(uint32_t function, std::span<const uint32_t> args,
                     gh::RoutineName what) override;
  using GuestMachine::call;
  using GuestMachine::call_double;

  // Where the module lies: a CPU fault whose instruction is there (or an
  // execution of memory that is no code) ends the call that ran into it
  // with cpu_fault() set, on every machine the same words.
  void set_module(uint32_t base, uint32_t size) { module_base_ = base, module_size_ = size; }

  // Ends the innermost running call of module code from a service the
  // module called (host code, no module frame in between unwinds): the
  // call throws `failure`, worded as the substitute host words a service's
  // failure ("ROUTINE: trap SERVICE failed: REASON").
  [[noreturn]] void abandon_call(const char* service, std::exception_ptr failure);
  // A service entry was called by module code whose ESP (the return
  // address's slot) is `module_esp`: the stack above it is that code's,
  // which a nested call must leave as it is.
  static void service_called(uint32_t module_esp);

  uint32_t arena_begin() const { return arena_; }
  uint32_t arena_end() const { return arena_ + arena_size_; }
  // The part of the arena handed out so far: [arena_begin(), this).
  uint32_t arena_in_use_end() const { return arena_ + used_; }

 private:
  uint32_t call_words_checked(uint32_t function, std::span<const uint32_t> args,
                              const gh::RoutineName& what, int results_on_x87);

  uint32_t arena_ = 0, arena_size_ = 0, used_ = 0;
  uint32_t module_base_ = 0, module_size_ = 0;
  const char* failed_service_ = nullptr;
  std::exception_ptr service_failure_;
};

}  // namespace real_loader
