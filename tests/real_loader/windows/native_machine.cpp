#include "tests/real_loader/windows/native_machine.h"

#include <windows.h>

#include "host/emu/x87.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace real_loader {

namespace {

void* ptr(uint32_t address) { return reinterpret_cast<void*>(uintptr_t(address)); }

void set_windows_fpu() {
  const unsigned short cw = 0x027F;
  asm volatile("fninit\n\tfldcw %0" : : "m"(cw));
}

// Pushes the words right to left, calls, and reports how far ESP moved:
// a stdcall callee removes exactly its arguments, so the result is 0.
// EAX comes back in *eax; a double result stays in ST0 for the caller.
// Before the call, *frame gets the ESP that call_words_recover starts from:
// a fault in module code (or a service abandoning the call) resumes there,
// and call_words returns kAbandoned.
constexpr int32_t kAbandoned = INT32_MIN;
extern "C" int32_t __attribute__((noinline)) call_words(uint32_t function,
                                                        const uint32_t* args, int32_t count,
                                                        uint32_t* eax, uint32_t* frame);
extern "C" void call_words_recover();
extern "C" [[noreturn]] void call_words_resume(uint32_t frame);
asm(R"(
  .text
  .globl _call_words
_call_words:
  push %ebp
  mov %esp, %ebp
  push %ebx
  push %esi
  push %edi
  mov 24(%ebp), %ecx
  mov %esp, (%ecx)
  mov 12(%ebp), %esi
  mov 16(%ebp), %ecx
  mov %esp, %ebx
1:
  test %ecx, %ecx
  jz 2f
  dec %ecx
  push (%esi,%ecx,4)
  jmp 1b
2:
  call *8(%ebp)
  mov 20(%ebp), %ecx
  mov %eax, (%ecx)
  mov %esp, %eax
  sub %ebx, %eax
  mov %ebx, %esp
  pop %edi
  pop %esi
  pop %ebx
  pop %ebp
  ret
  .globl _call_words_resume
_call_words_resume:
  mov 4(%esp), %esp
  .globl _call_words_recover
_call_words_recover:
  cld
  mov $0x80000000, %eax
  pop %edi
  pop %esi
  pop %ebx
  pop %ebp
  ret
)");

// The calls of module code running now, innermost last: where each one's
// call_words resumes, and what a fault met there.
constexpr int kMaxDepth = 64;
uint32_t frames[kMaxDepth];
uint32_t arg_words[kMaxDepth];    // each call's argument words
uint32_t service_esp[kMaxDepth];  // ESP of the module code at its last service call
int depth = 0;
struct Met {
  bool happened = false;
  gh::CpuFault fault;
} met;
uint32_t module_begin = 0, module_end = 0;  // of the machine running a call

// A fault of the CPU while module code runs: where it lies in module code
// (or is an execution of what is no code), it ends the innermost call.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  if (depth == 0) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD& r = *info->ExceptionRecord;
  const uint32_t eip = uint32_t(uintptr_t(r.ExceptionAddress));
  gh::CpuFault f{.eip = eip};
  switch (r.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
      f.address = uint32_t(r.ExceptionInformation[1]);
      f.kind = r.ExceptionInformation[0] == 1 ? "write"
               : r.ExceptionInformation[0] == 8 || f.address == eip ? "execute"
                                                                   : "read";
      break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW: f.kind = "divide error"; break;
    case EXCEPTION_ILLEGAL_INSTRUCTION: f.kind = "invalid instruction"; break;
    case EXCEPTION_PRIV_INSTRUCTION: f.kind = "general protection fault"; break;
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
  const bool in_module = eip >= module_begin && eip < module_end;
  if (!in_module && f.kind != "execute") return EXCEPTION_CONTINUE_SEARCH;
  met = {true, f};
  info->ContextRecord->Esp = frames[depth - 1];
  info->ContextRecord->Eip = uint32_t(uintptr_t(&call_words_recover));
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The frame of the module code waiting for a nested call, from the return
// address of its service call up to the return address of its own call,
// is compared after the nested call; at most this many bytes.
constexpr uint32_t kStackAboveFrameChecked = 1024;

}  // namespace

NativeMachine::NativeMachine(uint32_t arena_size) : arena_size_(arena_size) {
  void* p = VirtualAlloc(nullptr, arena_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw gh::EmuFault("cannot reserve the host arena");
  arena_ = uint32_t(uintptr_t(p));
}

NativeMachine::~NativeMachine() { VirtualFree(ptr(arena_), 0, MEM_RELEASE); }

void NativeMachine::write(uint32_t a, const void* d, size_t n) { std::memcpy(ptr(a), d, n); }
void NativeMachine::read(uint32_t a, void* d, size_t n) const { std::memcpy(d, ptr(a), n); }

uint32_t NativeMachine::read_u32(uint32_t a) const {
  uint32_t v;
  read(a, &v, 4);
  return v;
}
int32_t NativeMachine::read_i32(uint32_t a) const { return int32_t(read_u32(a)); }
double NativeMachine::read_f64(uint32_t a) const {
  double v;
  read(a, &v, 8);
  return v;
}
float NativeMachine::read_f32(uint32_t a) const {
  float v;
  read(a, &v, 4);
  return v;
}
void NativeMachine::write_u32(uint32_t a, uint32_t v) { write(a, &v, 4); }
void NativeMachine::write_f64(uint32_t a, double v) { write(a, &v, 8); }

std::string NativeMachine::read_cstring(uint32_t a, size_t max_length) const {
  std::string s;
  for (size_t i = 0; i < max_length && is_mapped(a + uint32_t(i), 1); ++i) {
    char c = *static_cast<const char*>(ptr(a + uint32_t(i)));
    if (c == 0) break;
    s += c;
  }
  return s;
}

namespace {

// True if every page of [address, address + size) is committed and allows
// what `allowed` asks for.
bool pages_allow(uint32_t address, size_t size, bool (*allowed)(DWORD protect)) {
  uint64_t end = uint64_t(address) + size;
  if (address == 0 || end > 0x100000000ull) return false;
  uint64_t at = address;
  while (at < end) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(ptr(uint32_t(at)), &info, sizeof info) == 0) return false;
    if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) || !allowed(info.Protect & 0xFF))
      return false;
    at = uint64_t(uintptr_t(info.BaseAddress)) + info.RegionSize;
  }
  return true;
}

bool readable(DWORD p) { return p != PAGE_NOACCESS && p != PAGE_EXECUTE; }
bool writable(DWORD p) {
  return p == PAGE_READWRITE || p == PAGE_WRITECOPY || p == PAGE_EXECUTE_READWRITE ||
         p == PAGE_EXECUTE_WRITECOPY;
}

}  // namespace

bool NativeMachine::is_mapped(uint32_t address, size_t size) const {
  return pages_allow(address, size, readable);
}

bool NativeMachine::module_may_write(uint32_t address, size_t size) const {
  return pages_allow(address, size, writable);
}

void NativeMachine::write_as_module(uint32_t address, const void* data, size_t size) {
  if (!module_may_write(address, size))
    throw gh::EmuFault("module pointer " + std::to_string(address) + " is not writable module memory");
  write(address, data, size);
}

uint32_t NativeMachine::alloc(uint32_t size, uint32_t alignment) {
  uint32_t at = (used_ + alignment - 1) / alignment * alignment;
  if (at > arena_size_ || size > arena_size_ - at) throw gh::EmuFault("host arena is full");
  used_ = at + size;
  return arena_ + at;
}

uint32_t NativeMachine::call_words_checked(uint32_t function, std::span<const uint32_t> args,
                                           const gh::RoutineName& what, int results_on_x87) {
  if (depth >= kMaxDepth) throw gh::EmuFault(what.text() + ": call depth limit exceeded");
  if (depth == 0) {
    cpu_fault_.reset();
    static const PVOID handler = AddVectoredExceptionHandler(1, on_exception);
    (void)handler;
  }
  uint32_t above_from = 0, above = 0;
  if (depth > 0) {
    above_from = service_esp[depth - 1];
    const uint32_t top = frames[depth - 1] - 4 * arg_words[depth - 1];
    above = top > above_from ? std::min(kStackAboveFrameChecked, top - above_from) : 0;
  }
  std::string callers(above, '\0');
  if (above != 0) read(above_from, callers.data(), above);
  module_begin = module_base_, module_end = module_base_ + module_size_;
  uint32_t eax = 0;
  set_windows_fpu();
  arg_words[depth] = uint32_t(args.size());
  ++depth;
  int32_t moved = call_words(function, args.data(), int32_t(args.size()), &eax, &frames[depth - 1]);
  --depth;
  if (moved == kAbandoned) {
    set_windows_fpu();  // whatever the abandoned code left on the x87 stack
    if (service_failure_) {
      std::string reason = "unknown failure";
      try {
        std::rethrow_exception(std::exchange(service_failure_, nullptr));
      } catch (const std::exception& e) {
        reason = e.what();
      } catch (...) {
      }
      const std::string service = std::string(failed_service_) + ": ";
      if (reason.rfind(service, 0) == 0) reason.erase(0, service.size());
      throw gh::EmuFault(what.text() + ": trap " + failed_service_ + " failed: " + reason);
    }
    if (met.happened && !cpu_fault_) {
      cpu_fault_ = met.fault;
      cpu_fault_->routine = what.text();
    }
    met.happened = false;
    if (!cpu_fault_) throw gh::EmuFault(what.text() + ": abandoned");
    throw gh::EmuFault(what.text() + ": " + cpu_fault_->kind + " fault at eip " +
                       std::to_string(cpu_fault_->eip));
  }
  // The x87 stack as the convention leaves it (the substitute host's words).
  struct {
    uint16_t control, unused1, status, unused2, tags, unused3;
    uint32_t rest[4];
  } fpu;
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(fpu));
  const int values = gh::x87::values_on_stack(fpu.tags);
  const int top = gh::x87::stack_top(fpu.status);
  if (above != 0 && std::memcmp(callers.data(), ptr(above_from), above) != 0)
    throw gh::EmuFault(what.text() + ": changed the stack of the module code waiting for it");
  if (moved != 0)
    throw gh::EmuFault(what.text() + ": callee removed " + std::to_string(int64_t(args.size_bytes()) + moved) +
                       " bytes of arguments, expected " + std::to_string(args.size_bytes()));
  if (values != results_on_x87)
    throw gh::EmuFault(what.text() + ": left " + std::to_string(values) + " values on the x87 stack, expected " +
                       std::to_string(results_on_x87));
  if (top != (8 - results_on_x87) % 8)
    throw gh::EmuFault(what.text() + ": left the x87 stack top at register " + std::to_string(top) +
                       ", expected " + std::to_string((8 - results_on_x87) % 8));
  return eax;
}

void NativeMachine::service_called(uint32_t module_esp) {
  if (depth > 0) service_esp[depth - 1] = module_esp;
}

void NativeMachine::abandon_call(const char* service, std::exception_ptr failure) {
  failed_service_ = service;
  service_failure_ = std::move(failure);
  call_words_resume(frames[depth - 1]);
}

uint32_t NativeMachine::call(uint32_t function, std::span<const uint32_t> args,
                             gh::RoutineName what) {
  return call_words_checked(function, args, what, 0);
}

double NativeMachine::call_double(uint32_t function, std::span<const uint32_t> args,
                                  gh::RoutineName what) {
  call_words_checked(function, args, what, 1);
  // The callee's double is in ST0: store it as a double (fstp rounds to 53
  // bits exactly as the substitute host's conversion) and pop it.
  double result;
  asm volatile("fstpl %0" : "=m"(result));
  return result;
}

}  // namespace real_loader
