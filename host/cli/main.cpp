// gaugehost: runs gauge modules in the substitute host from the command
// line. `gaugehost COMMAND --help` describes each command.
#include <sys/prctl.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/cli/command.h"
#include "host/cli/output_file.h"
#include "host/render/library_messages.h"

namespace {

void print_overview() {
  std::printf("usage: gaugehost COMMAND [ARGUMENTS]\n\ncommands:\n");
  for (const gh::cli::Command& c : gh::cli::commands())
    std::printf("  %-9s %s\n", c.name.c_str(), c.summary.c_str());
  std::printf(
      "\n`gaugehost COMMAND --help` (or `gaugehost help COMMAND`) describes a command.\n"
      "`gaugehost --version` prints the version.\n"
      "\nexit status: 0 done; 1 error (one line on stderr); 2 bad arguments;\n"
      "3 the output was written but a gauge stopped (drawn hatched with STOPPED).\n");
}

// "unknown command 'X'", with the closest command's name when one is close.
std::string unknown_command(const std::string& name) {
  std::vector<std::string> names;
  for (const gh::cli::Command& c : gh::cli::commands()) names.push_back(c.name);
  return "unknown command '" + name + "'" + gh::did_you_mean(name, names) + " (see --help)";
}

// Errors are reported as exactly one line.
int fail(int code, std::string message) {
  for (char& c : message)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "gaugehost: %s\n", message.c_str());
  return code;
}

constexpr int exit_failure = 1, exit_usage = 2;

}  // namespace

int main(int argc, char** argv) {
  // Unicorn asks for transparent huge pages for every machine's translation
  // buffer, so the kernel zeroes and keeps 2 MiB per gauge for a few
  // kilobytes of translated code. Without them a panel loads several times
  // faster and in about half the memory.
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  gh::cli::remove_temporaries_on_interrupt();
  gh::render::route_library_messages();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_overview();
    return exit_usage;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::printf("gaugehost %s\n", GAUGEHOST_VERSION);
    return 0;
  }
  if (args[0] == "help" && args.size() == 2) {
    const gh::cli::Command* command = gh::cli::find_command(args[1]);
    if (!command) return fail(exit_usage, unknown_command(args[1]));
    std::fputs(command->usage.c_str(), stdout);
    return 0;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview();
    return 0;
  }
  const gh::cli::Command* command = gh::cli::find_command(args[0]);
  if (!command) return fail(exit_usage, unknown_command(args[0]));
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (gh::cli::wants_help(rest)) {
    std::fputs(command->usage.c_str(), stdout);
    return 0;
  }
  try {
    return command->run(rest);
  } catch (const gh::cli::UsageError& e) {
    return fail(exit_usage, command->name + ": " + e.what());
  } catch (const std::exception& e) {
    return fail(exit_failure, e.what());
  }
}
