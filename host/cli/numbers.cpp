/*
 * Parses command-line numbers with strtoll and strtod. A value is accepted only when the whole
 * text was consumed and the result is finite and in range; otherwise UsageError quotes the text. A
 * variable assignment is split at its first '=' and uses parse_host_variable and parse_real.
 */
#include "host/cli/numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/cli/arguments.h"
#include "host/runtime/host_variables.h"

namespace gh::cli {

int64_t parse_integer(const std::string& text, const std::string& what,
                      int64_t min, int64_t max) {
  // 0x needs at least one digit after it. "0x1F" is read in base 16 as 31, while "0x" alone is
  // read in base 10, stops at the x and is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  // Empty text, and text that starts with white space, skip conversion and leave end null, so both
  // are refused. Without this check, strtoll would skip the leading spaces.
  const long long value = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                              ? 0
                              : std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  if (!end || *end != '\0' || end == text.c_str())
    throw UsageError(what + " '" + text + "' is not a whole number");
  if (errno == ERANGE || value < min || value > max)
    throw UsageError(what + " " + text + " is outside " + std::to_string(min) + ".." +
                     std::to_string(max));
  return value;
}

double parse_real(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  const double value = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                           ? 0
                           : std::strtod(text.c_str(), &end);
  if (!end || *end != '\0' || end == text.c_str())
    throw UsageError(what + " '" + text + "' is not a number");
  // strtod accepts "inf" and "nan", so finiteness is checked separately from errno.
  if (!std::isfinite(value) || errno == ERANGE)
    throw UsageError(what + " '" + text + "' is not a finite number");
  return value;
}

std::pair<uint32_t, double> parse_var_assignment(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos)
    throw UsageError("--var '" + text + "' is not of the form NAME=VALUE or NUMBER=VALUE");
  const std::string name = text.substr(0, equals);
  const auto number = parse_host_variable(name);
  // Variable number 0 is refused in the same way as an unknown name.
  if (!number || *number == 0) {
    const std::string close = variable_name_hint(name);
    throw UsageError("unknown variable '" + name + "'" +
                     (close.empty() ? " (a number from 1 or a name from 'gaugehost vars')" : close));
  }
  return {*number, parse_real(text.substr(equals + 1), "value of variable " + name)};
}

}  // namespace gh::cli
