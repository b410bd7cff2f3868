#include "tests/real_loader/windows/native_machine.h"

#include <windows.h>

#include <cstring>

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
extern "C" int32_t __attribute__((noinline)) call_words(uint32_t function,
                                                        const uint32_t* args, int32_t count,
                                                        uint32_t* eax);
asm(R"(
  .text
  .globl _call_words
_call_words:
  push %ebp
  mov %esp, %ebp
  push %ebx
  push %esi
  push %edi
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
)");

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

uint32_t NativeMachine::call(uint32_t function, std::span<const uint32_t> args,
                             gh::RoutineName what) {
  uint32_t eax = 0;
  set_windows_fpu();
  int32_t moved = call_words(function, args.data(), int32_t(args.size()), &eax);
  if (moved != 0) throw gh::EmuFault(what.text() + ": callee left the stack " + std::to_string(moved) + " bytes off");
  return eax;
}

double NativeMachine::call_double(uint32_t function, std::span<const uint32_t> args,
                                  gh::RoutineName what) {
  uint32_t eax = 0;
  double result;
  set_windows_fpu();
  int32_t moved = call_words(function, args.data(), int32_t(args.size()), &eax);
  // The callee's double is in ST0: store it as a double (fstp rounds to 53
  // bits exactly as the substitute host's conversion) and pop it.
  asm volatile("fstpl %0" : "=m"(result));
  if (moved != 0) throw gh::EmuFault(what.text() + ": callee left the stack " + std::to_string(moved) + " bytes off");
  return result;
}

}  // namespace real_loader
