/*
 * Resolves a loaded module's imports to host traps and implements those traps. bind_imports
 * accepts only msvcrt _snprintf and user32 wsprintfA, registers each trap the first time an import
 * names it and writes its address into every import slot that names it; any other import throws.
 * Each trap reads its arguments from the guest stack, formats the text in the matching dialect,
 * charges work per byte, writes its output only where the module may write, and returns a length
 * in EAX.
 */
#include "host/runtime/module_imports.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "host/runtime/element_engine.h"
#include "host/pe/hex.h"
#include "host/runtime/printf_format.h"

namespace gh {

namespace {

// Format strings are read up to 1024 bytes.
inline constexpr size_t max_format_length = 1024;

std::string lower(std::string s) {
  // Casting to unsigned char keeps tolower defined for bytes above 127; only DLL names are
  // compared this way, function names must match exactly.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

FormatArgs stack_args(TrapContext& ctx, int first) {
  Machine& m = ctx.machine();
  // Both lambdas hold ctx and the machine by reference, so the FormatArgs must be used only during
  // the trap call. Argument i is stack word first + i.
  return {[&ctx, first](int i) { return ctx.arg(first + i); },
          [&m](uint32_t address, size_t max_length) {
            return m.read_cstring(address, max_length);
          }};
}

void write_checked(Machine& m, uint32_t address, const std::string& bytes,
                   const char* who) {
  // Returning before the check means an empty output never faults, whatever the buffer address.
  if (bytes.empty()) return;
  if (!m.module_may_write(address, bytes.size()))
    throw EmuFault(std::string(who) + ": output buffer " + hex(address) +
                   " (" + std::to_string(bytes.size()) +
                   " bytes) is not memory the module may write");
  m.write(address, bytes.data(), bytes.size());
}

// int _snprintf(char* buffer, size_t count, const char* format, ...)
void snprintf_trap(TrapContext& ctx) {
  Machine& m = ctx.machine();
  uint32_t buffer = ctx.arg(0), count = ctx.arg(1);
  std::string format = m.read_cstring(ctx.arg(2), max_format_length);
  std::string text = format_text(format, stack_args(ctx, 3), FormatDialect::msvcrt);
  // The charge grows with format and output length together: a 10-byte format producing 30 bytes
  // is charged 40 units.
  m.charge(work_units::formatted_byte * (format.size() + text.size()), "_snprintf");
  BoundedText out = msvcrt_snprintf(text, count);
  write_checked(m, buffer, out.bytes, "_snprintf");
  ctx.set_eax(uint32_t(out.result));
}

// int wsprintfA(char* buffer, const char* format, ...)
void wsprintf_trap(TrapContext& ctx) {
  Machine& m = ctx.machine();
  uint32_t buffer = ctx.arg(0);
  std::string format = m.read_cstring(ctx.arg(1), max_format_length);
  std::string text = format_text(format, stack_args(ctx, 2), FormatDialect::wsprintf);
  m.charge(work_units::formatted_byte * (format.size() + text.size()), "wsprintfA");
  // Truncation leaves room for the terminator added below, so at most wsprintf_limit bytes are
  // written; EAX gets the length without the terminator.
  if (text.size() > wsprintf_limit - 1) text.resize(wsprintf_limit - 1);
  write_checked(m, buffer, text + '\0', "wsprintfA");
  ctx.set_eax(uint32_t(text.size()));
}

}  // namespace

void bind_imports(Machine& machine, const PeImage& pe, uint32_t base) {
  uint32_t snprintf_address = 0, wsprintf_address = 0;
  for (const PeImport& imp : pe.imports) {
    std::string dll = lower(imp.dll);
    uint32_t target = 0;
    if (dll == "msvcrt.dll" && imp.name == "_snprintf") {
      // Later imports of the same function reuse this address instead of adding another trap.
      if (snprintf_address == 0)
        snprintf_address = machine.add_trap("msvcrt._snprintf", 0, snprintf_trap, true,
                                            TrapScope::host_only);
      target = snprintf_address;
    } else if (dll == "user32.dll" && imp.name == "wsprintfA") {
      if (wsprintf_address == 0)
        wsprintf_address = machine.add_trap("user32.wsprintfA", 0, wsprintf_trap, true,
                                            TrapScope::host_only);
      target = wsprintf_address;
    } else {
      // Binding stops at the first import the host lacks; slots already written keep their trap
      // addresses.
      throw std::runtime_error("imports " + imp.dll + "!" + imp.name +
                               ", which the host does not provide");
    }
    // The slot is checked before writing, so an import entry whose slot lies outside the mapped
    // image fails with a message instead of a memory fault.
    if (!machine.is_mapped(base + imp.iat_rva, 4))
      throw std::runtime_error("import slot of " + imp.name + " lies outside the image");
    machine.write_u32(base + imp.iat_rva, target);
  }
}

}  // namespace gh
