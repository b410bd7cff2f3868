#include "host/cli/command.h"

#include <algorithm>

namespace gh::cli {
namespace {

// A function-local table, so registrations from other files' static
// initialisers never run before it exists.
std::vector<Command>& table() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) {
  auto& commands = table();
  auto at = std::lower_bound(commands.begin(), commands.end(), command.name,
                             [](const Command& c, const std::string& name) { return c.name < name; });
  commands.insert(at, std::move(command));
}

const std::vector<Command>& commands() { return table(); }

const Command* find_command(const std::string& name) {
  for (const Command& c : table())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace gh::cli
