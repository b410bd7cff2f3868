// A small command-line parser: options (--name VALUE, --name=VALUE, a short
// alias such as -o, or a flag without value) and positional arguments.
// A token such as -5 or -1.5 is a positional number, not an option.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/runtime/did_you_mean.h"

namespace gh::cli {

// Bad command-line input; what() is one line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name;         // "--width"
  std::string alias = {};   // "-o", or empty
  bool takes_value = true;  // false: a flag
  bool repeatable = false;
};

struct ParsedArguments {
  std::vector<std::string> positionals;
  std::map<std::string, std::vector<std::string>> options;  // by long name

  bool has(const std::string& name) const { return options.count(name) != 0; }
  // The option's only value, or `fallback` when it was not given.
  std::string value_or(const std::string& name, const std::string& fallback) const;
  const std::vector<std::string>& values(const std::string& name) const;
};

// Throws UsageError for an unknown option, a missing value, a repeated
// single option, or a positional count outside [min_positionals,
// max_positionals].
ParsedArguments parse_arguments(const std::vector<std::string>& args,
                                 const std::vector<OptionSpec>& specs,
                                 size_t min_positionals, size_t max_positionals);

bool wants_help(const std::vector<std::string>& args);

// The panel configuration option every command that takes a panel accepts
// besides naming it positionally.
OptionSpec panel_config_spec();

// The panel a command runs: `-c/--config FILE`, or else the first
// positional, which is then taken out of `parsed.positionals`. Throws
// UsageError when none is named, or when more than `other_positionals`
// positionals are left. `command` is for the message.
std::string take_panel_argument(ParsedArguments& parsed, const std::string& command,
                                size_t other_positionals = 0);

}  // namespace gh::cli
