// Strict number parsing for command-line values: the whole text must be the
// number, and it must be finite and in range; otherwise UsageError names
// what was wrong.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace gh::cli {

// Decimal, or hexadecimal with 0x; `what` names the value in errors.
int64_t parse_integer(const std::string& text, const std::string& what,
                      int64_t min, int64_t max);
double parse_real(const std::string& text, const std::string& what);

// "N=V" or "NAME=V" (a catalogue name): host variable number and value.
std::pair<uint32_t, double> parse_var_assignment(const std::string& text);

}  // namespace gh::cli
