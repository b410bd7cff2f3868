// The first look at module instructions, before the emulator translates them.
//
// Unicorn aborts the whole process on a few encodings it cannot translate
// (a far jump or call through a register, FF /3 and FF /5 with a register
// operand; a lock prefix on an instruction that cannot take one), and it runs
// some privileged instructions without the checks a user-mode CPU makes
// (in/out, syscall, sysenter). The machine decodes each instruction as the
// translator first reads it (see machine.cpp) and refuses these, so the
// module is stopped with a fault instead.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gh::emu_detail {

struct InstructionCheck {
  // Length in bytes, 0 when the bytes given end before the instruction does
  // (the translator then fetches beyond them and faults on its own).
  unsigned length = 0;
  // Why the instruction may not run, or null.
  const char* refusal = nullptr;
};

// Decodes one 32-bit-mode instruction from `bytes` (at most 15 are read).
InstructionCheck check_instruction(const uint8_t* bytes, size_t available);

}  // namespace gh::emu_detail
