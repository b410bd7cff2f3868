/*
 * Works out the length of one 32-bit x86 instruction and whether it must be refused.
 * check_instruction reads legacy prefixes, then picks an opcode map (one-byte, 0F, 0F 38, 0F 3A,
 * or one named by a VEX prefix). It asks one_byte or two_byte whether a ModRM byte and which
 * immediate follow, adds the ModRM, SIB and displacement bytes, and then the immediate. The
 * lockable_* tables are consulted only when a lock prefix was seen.
 */
#include "host/emu/code_check.h"

namespace gh::emu_detail {
namespace {

// Operand kinds after the opcode, as the 32-bit decoder reads them.
enum Imm : uint8_t {
  kNone,
  kIb,        // 8-bit immediate
  kIw,        // 16-bit immediate
  kIz,        // 16 or 32 bits by operand size
  kIwIb,      // enter
  kMoffs,     // 16 or 32 bits by address size
  kFarPtr,    // offset (16 or 32 by operand size) and a 16-bit selector
  kGroup3,    // F6/F7: an immediate only for /0 and /1
};

struct Opcode {
  bool modrm;
  Imm imm;
};

// The 0x00-0x3F rows repeat one pattern in their low three bits: 0-3 are the r/m forms, 4 takes AL
// and an imm8, 5 takes eAX and an operand-sized immediate.
constexpr Opcode one_byte(uint8_t op) {
  if (op < 0x40) {
    switch (op & 7) {
      case 0: case 1: case 2: case 3: return {true, kNone};
      case 4: return {false, kIb};
      case 5: return {false, kIz};
      default: return {false, kNone};  // push/pop seg, daa/das/aaa/aas
    }
  }
  // 0x40-0x61 are the register inc, dec, push and pop forms plus pusha and popa, none of which has
  // operands after the opcode.
  if (op < 0x62) return {false, kNone};
  switch (op) {
    case 0x62: case 0x63: return {true, kNone};
    case 0x68: return {false, kIz};
    case 0x69: return {true, kIz};
    case 0x6A: return {false, kIb};
    case 0x6B: return {true, kIb};
    case 0x80: case 0x82: case 0x83: return {true, kIb};
    case 0x81: return {true, kIz};
    case 0x9A: case 0xEA: return {false, kFarPtr};
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: return {false, kMoffs};
    case 0xA8: return {false, kIb};
    case 0xA9: return {false, kIz};
    case 0xC0: case 0xC1: case 0xC6: return {true, kIb};
    case 0xC7: return {true, kIz};
    // ret and retf that also drop a 16-bit count of argument bytes.
    case 0xC2: case 0xCA: return {false, kIw};
    case 0xC4: case 0xC5: return {true, kNone};
    case 0xC8: return {false, kIwIb};
    case 0xCD: case 0xD4: case 0xD5: return {false, kIb};
    case 0xE8: case 0xE9: return {false, kIz};
    case 0xF6: case 0xF7: return {true, kGroup3};
    case 0xFE: case 0xFF: return {true, kNone};
    default: break;
  }
  // Short jcc, mov r8 with imm8, loop, jcxz and in/out with a port byte, and the short jmp.
  if ((op >= 0x70 && op <= 0x7F) || (op >= 0xB0 && op <= 0xB7) ||
      (op >= 0xE0 && op <= 0xE7) || op == 0xEB)
    return {false, kIb};
  if (op >= 0xB8 && op <= 0xBF) return {false, kIz};
  if ((op >= 0x84 && op <= 0x8F) || (op >= 0xD0 && op <= 0xD3) ||
      (op >= 0xD8 && op <= 0xDF))
    return {true, kNone};
  // Anything left takes no ModRM and no immediate; prefixes never reach here because the caller
  // consumed them.
  return {false, kNone};
}

constexpr Opcode two_byte(uint8_t op) {
  switch (op) {
    case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0B:
    case 0x0E: case 0x77: case 0xA0: case 0xA1: case 0xA2: case 0xA8:
    case 0xA9: case 0xAA:
      return {false, kNone};
    case 0x0F:  // 3DNow!: the operation byte follows the operands
    case 0x70: case 0x71: case 0x72: case 0x73: case 0xA4: case 0xAC:
    case 0xBA: case 0xC2: case 0xC4: case 0xC5: case 0xC6:
      return {true, kIb};
    default: break;
  }
  if (op >= 0x30 && op <= 0x37) return {false, kNone};
  // Near jcc with a rel16 or rel32 displacement, sized like an immediate by operand size.
  if (op >= 0x80 && op <= 0x8F) return {false, kIz};
  if (op >= 0xC8 && op <= 0xCF) return {false, kNone};  // bswap
  return {true, kNone};
}

bool lockable_one_byte(uint8_t op, int reg) {
  // Only the r/m-destination forms (low bits 0 and 1) below 0x38, so cmp at 0x38 and up is
  // excluded.
  if (op < 0x38 && (op & 7) <= 1) return true;  // add or adc sbb and sub xor
  switch (op) {
    case 0x80: case 0x81: case 0x82: case 0x83: return reg != 7;  // not cmp
    case 0x86: case 0x87: return true;                          // xchg
    case 0xF6: case 0xF7: return reg == 2 || reg == 3;          // not neg
    case 0xFE: case 0xFF: return reg == 0 || reg == 1;          // inc dec
    default: return false;
  }
}

bool lockable_two_byte(uint8_t op, int reg) {
  switch (op) {
    case 0xAB: case 0xB3: case 0xBB:           // bts btr btc
    case 0xB0: case 0xB1: case 0xC0: case 0xC1:  // cmpxchg xadd
      return true;
    case 0xBA: return reg >= 5;  // bts btr btc with an immediate
    case 0xC7: return reg == 1;  // cmpxchg8b
    default: return false;
  }
}

}  // namespace

InstructionCheck check_instruction(const uint8_t* bytes, size_t available) {
  // The limit is the smaller of the bytes given and the 15-byte architectural maximum, so a longer
  // encoding also yields length 0.
  const size_t limit = available < 15 ? available : 15;
  size_t at = 0;
  bool lock = false, operand16 = false, address16 = false;
  auto more = [&](size_t n) { return at + n <= limit; };

  // Prefixes; the architecture allows 15 bytes in all.
  for (;; ++at) {
    // A run of prefixes that fills the limit leaves no opcode, which is reported as length 0.
    if (!more(1)) return {};
    const uint8_t b = bytes[at];
    if (b == 0xF0) lock = true;
    else if (b == 0x66) operand16 = true;
    else if (b == 0x67) address16 = true;
    else if (b != 0xF2 && b != 0xF3 && b != 0x26 && b != 0x2E && b != 0x36 &&
             b != 0x3E && b != 0x64 && b != 0x65)
      break;
  }

  int map = 1;  // 1: one-byte opcodes, 2: 0F xx, 3: 0F 38 xx, 4: 0F 3A xx
  uint8_t op = bytes[at++];
  // In 32-bit mode C4 and C5 are les and lds unless the next byte's top two bits are set, which a
  // memory ModRM cannot have.
  if ((op == 0xC4 || op == 0xC5) && more(1) && (bytes[at] & 0xC0) == 0xC0) {
    // VEX: C5 has one payload byte (map 0F), C4 two (the map in its low bits).
    if (lock) return {0, "lock prefix on a VEX instruction"};
    if (op == 0xC5) {
      map = 2;
      at += 1;
    } else {
      if (!more(2)) return {};
      const int m = bytes[at] & 0x1F;
      // The low five bits of the first payload byte select 1 for 0F, 2 for 0F 38 and 3 for 0F 3A;
      // any other value leaves map 0.
      map = m == 1 ? 2 : m == 2 ? 3 : m == 3 ? 4 : 0;
      at += 2;
      // The length covers only the prefix and VEX bytes read so far; the translator raises the
      // exception itself.
      if (map == 0) return {unsigned(at), nullptr};  // undefined map: #UD
    }
    if (!more(1)) return {};
    op = bytes[at++];
  } else if (op == 0x0F) {
    if (!more(1)) return {};
    op = bytes[at++];
    map = 2;
    if (op == 0x38 || op == 0x3A) {
      map = op == 0x38 ? 3 : 4;
      if (!more(1)) return {};
      op = bytes[at++];
    }
  }

  // The 0F 38 map always has a ModRM and no immediate, and 0F 3A always has a ModRM and an imm8.
  Opcode kind = map == 1 ? one_byte(op)
              : map == 2 ? two_byte(op)
              : Opcode{true, map == 4 ? kIb : kNone};

  // mod stays -1 when there is no ModRM, which the lock check below treats as no memory operand.
  int mod = -1, reg = 0;
  if (kind.modrm) {
    if (!more(1)) return {};
    const uint8_t modrm = bytes[at++];
    mod = modrm >> 6;
    reg = (modrm >> 3) & 7;
    const int rm = modrm & 7;
    // 16-bit addressing has no SIB: mod 1 adds disp8, mod 2 adds disp16, and mod 0 with rm 6 is a
    // bare disp16.
    if (address16) {
      if (mod == 1) at += 1;
      else if (mod == 2 || (mod == 0 && rm == 6)) at += 2;
    } else if (mod != 3) {
      // For example, 8B 84 24 10 00 00 00 has mod 2 and rm 4, so a SIB follows and then four
      // displacement bytes, giving a length of 7.
      if (rm == 4) {
        if (!more(1)) return {};
        const uint8_t sib = bytes[at++];
        // A SIB base of 5 with mod 0 means a disp32 and no base register.
        if (mod == 0 && (sib & 7) == 5) at += 4;
      }
      if (mod == 1) at += 1;
      else if (mod == 2 || (mod == 0 && rm == 5)) at += 4;
    }
  }

  const unsigned z = operand16 ? 2 : 4;
  switch (kind.imm) {
    case kNone: break;
    case kIb: at += 1; break;
    case kIw: at += 2; break;
    case kIz: at += z; break;
    case kIwIb: at += 3; break;
    case kMoffs: at += address16 ? 2 : 4; break;
    case kFarPtr: at += z + 2; break;
    // F6 /0 and /1 take an imm8, and F7 takes an operand-sized immediate; the other /reg values
    // take none.
    case kGroup3: if (reg <= 1) at += op == 0xF6 ? 1 : z; break;
  }
  // The displacement and immediate bytes were added without checking bounds, so this one test
  // catches any overrun of the limit.
  if (at > limit) return {};
  const unsigned length = unsigned(at);

  if (map == 1 && op == 0xFF && mod == 3 && (reg == 3 || reg == 5))
    return {length, "far call or jump through a register"};
  if (lock) {
    // Lock is accepted only with a memory operand, which means a ModRM whose mod is not 3.
    const bool lockable = mod != -1 && mod != 3 &&
                          (map == 1 ? lockable_one_byte(op, reg)
                                    : map == 2 && lockable_two_byte(op, reg));
    if (!lockable) return {length, "lock prefix on an instruction that cannot take it"};
  }
  if (map == 1 && ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) ||
                   (op >= 0x6C && op <= 0x6F)))
    return {length, "privileged instruction (port input or output)"};
  if (map == 2 && (op == 0x05 || op == 0x07 || op == 0x34 || op == 0x35))
    return {length, "privileged instruction (system call or return)"};
  return {length, nullptr};
}

}  // namespace gh::emu_detail
