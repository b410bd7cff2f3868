// A gauge loaded, installed and run for a number of frames with the host
// variables and failures given on the command line: what render, state and
// click start from.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/cli/arguments.h"

#include "host/runtime/gauge_instance.h"

namespace gh::cli {

// Options every gauge-running command accepts.
const std::vector<OptionSpec>& session_option_specs();
// Their help lines, for the commands' usage texts.
extern const char* const session_option_help;

struct SessionSettings {
  std::vector<std::pair<uint32_t, double>> vars;
  std::vector<uint32_t> failures;
  int frames = 1;
};

// Reads --var, --failure and --frames; throws UsageError.
SessionSettings session_settings(const ParsedArguments& parsed);

struct GaugeSession {
  HostEnvironment environment;  // declared first: the gauge refers to it
  std::unique_ptr<GaugeInstance> gauge;
};

// Throws std::runtime_error with the gauge's one-line fault message if the
// module has faulted.
void throw_if_faulted(const GaugeInstance& gauge, const std::string& module_path);

// Loads the module, sets the variables and failures, installs,
// initializes and runs the frames. A module that cannot be loaded or that
// faults throws std::runtime_error with one line naming the module; with
// `keep_stopped` a gauge that faults is returned stopped instead.
std::unique_ptr<GaugeSession> run_gauge(const std::string& module_path,
                                        const SessionSettings& settings,
                                        bool keep_stopped = false);

// The exit code of a command whose output was written although a gauge
// stopped (documented in every command's help and the README).
constexpr int exit_gauge_stopped = 3;

// Warns on stderr about each --var no gauge of the run reads and each
// --failure no element of theirs fails on: they change nothing. Says
// nothing when a gauge stopped (what it reads is then not known).
void warn_about_unused_settings(const SessionSettings& settings,
                                const std::vector<GaugeInstance*>& gauges);

// Reports a stopped gauge on stderr: "gaugehost: stopped: MODULE: reason".
void report_stopped(const GaugeInstance& gauge);

}  // namespace gh::cli
