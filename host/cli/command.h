// The subcommands of gaugehost. Each lives in its own file and registers
// itself in the command table with a static CommandRegistration, so a new
// subcommand is one new file in this folder.
#pragma once
#include <string>
#include <vector>

namespace gh::cli {

struct Command {
  std::string name;     // as typed: "render"
  std::string summary;  // one line for the command list
  std::string usage;    // full help text printed by `gaugehost NAME --help`
  // Runs with the arguments after the command name; returns the exit code.
  // Errors are thrown (UsageError for bad arguments, any std::exception for
  // the rest) and reported by main as one line.
  int (*run)(const std::vector<std::string>& args);
};

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

// Every registered command, sorted by name.
const std::vector<Command>& commands();
const Command* find_command(const std::string& name);

}  // namespace gh::cli
