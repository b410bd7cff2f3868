// Calls into module code: stdcall arguments, EAX and ST0 results, and the
// x87 rounding module code sees.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "tests/emu/test_code.h"

namespace {

using emu_test::Args;
using gh::Machine;

// Compares by bit pattern, because == on doubles would call +0 and -0 equal and any NaN unequal to
// itself, which would hide a lost sign or payload.
uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }

// Each test gets a fresh Machine with the "calls" test code loaded into it. code is declared after
// machine because members are built in declaration order and its initializer uses machine.
struct CallsTest : testing::Test {
  Machine machine;
  emu_test::TestCode code{machine, "calls"};


  // Looks the routine up by name, passes the words collected in Args, and names the call after the
  // routine so that a fault is reported against it.
  double call_double(const char* routine, const emu_test::Args& args) {
    return machine.call_double(code[routine], args.words, routine);
  }
};

TEST_F(CallsTest, PassesStdcallArgumentsAndReturnsEax) {
  // The last three rows overflow 32 bits: 0xFFFFFFFF + 1 + 5 wraps to 5, and 0x80000000 +
  // 0x80000000 + 0 wraps to 0. The expected value is a uint32_t sum, so it wraps modulo 2^32 just
  // as EAX does.
  const uint32_t cases[][3] = {{1, 2, 3},
                               {0xFFFFFFFF, 1, 5},
                               {0x80000000, 0x80000000, 0},
                               {0x12345678, 0x11111111, 0x01010101}};
  for (const auto& c : cases)
    EXPECT_EQ(machine.call(code["sum3"], {c[0], c[1], c[2]}, "sum3"),
              uint32_t(c[0] + c[1] + c[2]));
}

TEST_F(CallsTest, CountsModuleInstructions) {
  const uint64_t before = machine.instructions_executed();
  machine.call(code["sum3"], {1, 2, 3}, "sum3");
  // The instruction counter is cumulative on a machine, so each check measures a difference. sum3
  // costs exactly 4 instructions.
  EXPECT_EQ(machine.instructions_executed() - before, 4u);
  for (uint32_t n : {1u, 2u, 1000u}) {
    const uint64_t start = machine.instructions_executed();
    machine.call(code["count_down"], {n}, "count_down");
    // count_down of n costs 4n + 1 instructions. For n = 1000 that is 4001, the exact budget used
    // by the budget test below.
    EXPECT_EQ(machine.instructions_executed() - start, 4 * n + 1) << n;
  }
}

// The budget is counted a block at a time but bounds the call exactly: a
// call of just its budget runs, one instruction more is stopped.
TEST(CallsBudget, ACallOfExactlyItsBudgetRunsAndOneMoreIsStopped) {
  // 4001 is exactly the cost of count_down(1000), and 4000 is one instruction short. Each budget
  // gets its own machine, so nothing carries over between the two.
  for (uint64_t budget : {4001u, 4000u}) {
    gh::MachineLimits limits;
    limits.instructions_per_call = budget;
    Machine machine(limits);
    emu_test::TestCode code{machine, "calls"};
    if (budget == 4001) {
      // With its full budget the call returns normally, and count_down returns 0.
      EXPECT_EQ(machine.call(code["count_down"], {1000}, "count_down"), 0u);
    } else {
      try {
        machine.call(code["count_down"], {1000}, "count_down");
        // Reaching this line means the call returned instead of throwing.
        ADD_FAILURE() << "ran past its budget";
      } catch (const gh::EmuFault& e) {
        EXPECT_STREQ(e.what(), "count_down: ran more than 4000 instructions (runaway)");
      }
      // Even though the budget is checked a block at a time, the stopped call leaves the counter
      // at or below the budget.
      EXPECT_LE(machine.instructions_executed(), budget);
      // The machine goes on, and the budget is the next call's again.
      EXPECT_EQ(machine.call(code["sum3"], {1, 2, 3}, "sum3"), 6u);
    }
  }
}

// Calls are checked for preserved callee-saved registers, so code that saves and restores them
// must pass, returning 10.
TEST_F(CallsTest, AcceptsCodeThatSavesAndRestoresRegisters) {
  EXPECT_EQ(machine.call(code["uses_saved_registers"], {},
                         "uses_saved_registers"),
            10u);
}

TEST_F(CallsTest, ReturnsDoublesThroughSt0BitForBit) {
  // The rows cover every class of double: normals at both ends, subnormals, both zeros, both
  // infinities and NaNs. Because bits are compared, any change to sign or payload on the way
  // through ST0 fails.
  const uint64_t cases[] = {
      0x3FF0000000000001,  // 1 + 2^-52
      0x7FEFFFFFFFFFFFFF,  // largest double
      0x0010000000000000,  // smallest normal
      0x000FFFFFFFFFFFFF,  // largest subnormal
      0x0000000000000001,  // smallest subnormal
      0x0000000000000000, 0x8000000000000000,  // +0, -0
      0x7FF0000000000000, 0xFFF0000000000000,  // +inf, -inf
      0x7FF8000000000000, 0xFFF8000000000000,  // quiet NaNs
      0x7FF80000000ABCDE,                      // NaN with a payload
      0xC00921FB54442D18,                      // -pi
  };
  for (uint64_t c : cases)
    EXPECT_EQ(bits(call_double("load_double",
                               Args().f64(std::bit_cast<double>(c)))),
              c)
        << std::hex << c;
}

TEST_F(CallsTest, RoundsExtendedSt0ToNearestDouble) {
  struct Case {
    uint16_t sign_exponent;
    uint64_t mantissa;  // with explicit integer bit
    uint64_t expected;
    const char* what;
  } cases[] = {
      {0x3FFF, 0x8000000000000800, 0x3FF0000000000001, "1 + 2^-52"},
      {0x3FFF, 0x8000000000000400, 0x3FF0000000000000, "1 + 2^-53, tie"},
      {0x3FFF, 0x8000000000000C00, 0x3FF0000000000002, "1 + 3*2^-53, tie"},
      {0x3FFF, 0x8000000000000401, 0x3FF0000000000001, "over half an ulp"},
      {0xBFFF, 0x8000000000000000, 0xBFF0000000000000, "-1"},
      {0x43FE, 0xFFFFFFFFFFFFF800, 0x7FEFFFFFFFFFFFFF, "largest double"},
      {0x43FE, 0xFFFFFFFFFFFFFC00, 0x7FF0000000000000, "rounds to +inf"},
      {0x43FF, 0x8000000000000000, 0x7FF0000000000000, "2^1024"},
      {0x3C01, 0x8000000000000000, 0x0010000000000000, "smallest normal"},
      {0x3C00, 0xFFFFFFFFFFFFF000, 0x000FFFFFFFFFFFFF, "largest subnormal"},
      {0x3BCD, 0x8000000000000000, 0x0000000000000001, "2^-1074"},
      {0x3BCD, 0xC000000000000000, 0x0000000000000002, "1.5 * 2^-1074"},
      {0x3BCC, 0x8000000000000000, 0x0000000000000000, "2^-1075, tie"},
      {0x3BCC, 0xC000000000000000, 0x0000000000000001, "1.5 * 2^-1075"},
      {0x0000, 0x0000000000000000, 0x0000000000000000, "+0"},
      {0x8000, 0x0000000000000000, 0x8000000000000000, "-0"},
      {0x7FFF, 0x8000000000000000, 0x7FF0000000000000, "+inf"},
      {0xFFFF, 0x8000000000000000, 0xFFF0000000000000, "-inf"},
      {0xFFFF, 0xC000000000000000, 0xFFF8000000000000, "indefinite NaN"},
      {0x7FFF, 0xC000000000000800, 0x7FF8000000000001, "NaN payload"},
  };
  // 16 bytes hold the 10-byte value. The one buffer is rewritten for every row.
  const uint32_t extended = machine.alloc(16);
  for (const Case& c : cases) {
    uint8_t bytes[10];
    // Extended layout: the 8 mantissa bytes first, then sign and exponent in bytes 8 and 9.
    std::memcpy(bytes, &c.mantissa, 8);
    std::memcpy(bytes + 8, &c.sign_exponent, 2);
    machine.write(extended, bytes, sizeof bytes);
    EXPECT_EQ(bits(machine.call_double(code["load_extended"], {extended},
                                       "load_extended")),
              c.expected)
        << c.what;
  }
}

// 1 + (2^-53 + 2^-64) rounds up to 1 + 2^-52 when rounded once at 53 bits;
// at 64 bits it first becomes 1 + 2^-53 (a tie) and then 1.
TEST_F(CallsTest, RoundsDoubleArithmeticOnceAt53Bits) {
  // once is 1 + 2^-52, the next double above 1.
  const double a = 1.0, b = std::ldexp(1.0, -53) + std::ldexp(1.0, -64);
  const double once = std::nextafter(1.0, 2.0);
  const uint32_t sum = machine.alloc(8);
  // add_and_store takes the two doubles as four words plus the result pointer and stores the sum
  // in memory. add_doubles returns it through ST0. Both paths must round once.
  machine.call(code["add_and_store"], Args().f64(a).f64(b).word(sum).words,
               "add_and_store");
  EXPECT_EQ(bits(machine.read_f64(sum)), bits(once));
  EXPECT_EQ(bits(call_double("add_doubles", Args().f64(a).f64(b))),
            bits(once));
}

// Every row sets a different control word inside one call. The control_word call that follows must
// still see 0x027F, so one call's setting never carries into the next.
TEST_F(CallsTest, EveryCallStartsWithTheStandardControlWord) {
  const double a = 1.0, b = std::ldexp(1.0, -53) + std::ldexp(1.0, -64);
  const double up = std::nextafter(1.0, 2.0);
  struct Case {
    uint16_t control_word;
    double expected;
  } cases[] = {
      {0x027F, up},   // 53 bits, nearest: the standard word
      {0x037F, 1.0},  // 64 bits: rounds twice
      {0x0E7F, 1.0},  // toward zero
      {0x0A7F, up},   // upward
  };
  const uint32_t sum = machine.alloc(8);
  for (const Case& c : cases) {
    machine.call(code["add_and_store_with_control"],
                 Args().word(c.control_word).f64(a).f64(b).word(sum).words,
                 "add_and_store_with_control");
    EXPECT_EQ(bits(machine.read_f64(sum)), bits(c.expected))
        << std::hex << c.control_word;
    EXPECT_EQ(machine.call(code["control_word"], {}, "control_word"),
              0x027Fu);
  }
}

}  // namespace
