// What the element engine needs from the machine a module runs on: reads
// and writes of its 32-bit address space, host-owned memory, and stdcall
// calls into module code.
//
// Two machines implement it: gh::Machine (Unicorn, the substitute host) and
// the Windows-side test host, where addresses are real pointers, the module
// was mapped by the Windows loader and calls run on the real CPU. The engine
// compiled against this interface is the same code on both.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace gh {

// A fault in module code or in its records; what() names the routine.
struct EmuFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the CPU met in module code when a call failed with a fault of its
// own (not a check of the host's): the same words from every machine, so
// two machines' faults can be compared.
struct CpuFault {
  std::string kind;      // "read", "write", "execute", "divide error", "invalid instruction", ...
  uint32_t eip = 0;      // the faulting instruction
  uint32_t address = 0;  // what a memory fault read, wrote or executed
  std::string routine;   // the routine that ran (a callback, a mouse function, ...)
};

// Names the routine a call runs, for fault messages. A name put together
// from parts (a callback and its element) is given as a function that
// builds it, and built only when a message needs it, so a call that
// succeeds builds no text. The name refers to its text or function: it
// lives as long as the call it is passed to, never longer.
class RoutineName {
 public:
  RoutineName(const char* text) : text_(text) {}
  RoutineName(const std::string& text) : text_(text.c_str()) {}
  template <typename Make>
    requires std::is_invocable_r_v<std::string, const Make&>
  RoutineName(const Make& make)
      : make_(&make), build_([](const void* m) -> std::string {
          return (*static_cast<const Make*>(m))();
        }) {}

  std::string text() const { return build_ ? build_(make_) : std::string(text_); }

 private:
  const char* text_ = "";
  const void* make_ = nullptr;
  std::string (*build_)(const void*) = nullptr;
};

class GuestMachine {
 public:
  virtual ~GuestMachine() = default;

  // Host writes: `write` may change any mapped byte (the host's own
  // records); `write_as_module` is for writes through pointers module code
  // gave, and throws EmuFault unless module code could write there itself.
  virtual void write(uint32_t address, const void* data, size_t size) = 0;
  virtual void write_as_module(uint32_t address, const void* data, size_t size) = 0;
  virtual bool module_may_write(uint32_t address, size_t size) const = 0;
  virtual void read(uint32_t address, void* data, size_t size) const = 0;
  virtual uint32_t read_u32(uint32_t address) const = 0;
  virtual int32_t read_i32(uint32_t address) const = 0;
  virtual double read_f64(uint32_t address) const = 0;
  virtual float read_f32(uint32_t address) const = 0;
  virtual void write_u32(uint32_t address, uint32_t value) = 0;
  virtual void write_f64(uint32_t address, double value) = 0;
  // A zero-terminated string of at most max_length bytes.
  virtual std::string read_cstring(uint32_t address, size_t max_length = 256) const = 0;
  // True if [address, address + size) is readable and writable memory.
  virtual bool is_mapped(uint32_t address, size_t size) const = 0;
  // Zeroed host-owned memory the module can reach, aligned; throws EmuFault
  // when full.
  virtual uint32_t alloc(uint32_t size, uint32_t alignment = 8) = 0;

  // Runs `work` and tells whether [address, address + size) holds the same
  // bytes afterwards; what `work` throws passes through. This compares
  // copies made before and after; a machine may watch writes instead.
  virtual bool unchanged_by(uint32_t address, uint32_t size, const std::function<void()>& work) {
    std::string before(size, '\0'), after(size, '\0');
    read(address, before.data(), size);
    work();
    read(address, after.data(), size);
    return before == after;
  }

  // The CPU fault of the last outermost call, if it ended in one: kept
  // until the next outermost call starts.
  const std::optional<CpuFault>& cpu_fault() const { return cpu_fault_; }

  // Host work done for module code, counted against the running call's
  // budget where the machine keeps one; throws EmuFault once it is spent.
  virtual void charge(uint64_t units, const std::string& work) = 0;

  // stdcall calls into module code; `what` names the routine in faults.
  virtual uint32_t call(uint32_t function, std::span<const uint32_t> args,
                        RoutineName what) = 0;
  virtual double call_double(uint32_t function, std::span<const uint32_t> args,
                             RoutineName what) = 0;
  uint32_t call(uint32_t function, std::initializer_list<uint32_t> args,
                RoutineName what) {
    return call(function, std::span<const uint32_t>(args.begin(), args.size()), what);
  }
  double call_double(uint32_t function, std::initializer_list<uint32_t> args,
                     RoutineName what) {
    return call_double(function, std::span<const uint32_t>(args.begin(), args.size()), what);
  }

 protected:
  std::optional<CpuFault> cpu_fault_;
};

// Splits a double into the two 32-bit words pushed for a by-value argument.
inline void push_double(double value, uint32_t out[2]) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, sizeof bits);
  out[0] = uint32_t(bits);
  out[1] = uint32_t(bits >> 32);
}

}  // namespace gh
