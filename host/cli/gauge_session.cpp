/*
 * Turns the gauge options of the command line into SessionSettings and runs a gauge module with
 * them. run_gauge checks that the file is a module and seeds the session environment with the
 * variables and failures before loading. It then installs and initializes the gauge and runs the
 * requested frames, stopping at the first step that returns false. A fault becomes one
 * runtime_error line, or with keep_stopped the stopped gauge is returned to the caller.
 * warn_about_unused_settings compares the settings with what the running gauges read.
 */
#include "host/cli/gauge_session.h"

#include <cstdio>
#include <set>
#include <stdexcept>

#include "host/cli/file_kind.h"
#include "host/cli/numbers.h"
#include "host/render/stopped_placeholder.h"
#include "host/runtime/host_variables.h"
#include "host/server/gauge_reads.h"

namespace gh::cli {

// Enough frames for the slowest rate-limited needle (1 degree per update)
// to cross a whole dial several times; more is a typo.
constexpr int max_frames = 10000;

const std::vector<OptionSpec>& session_option_specs() {
  static const std::vector<OptionSpec> specs = {
      {.name = "--var", .repeatable = true},
      {.name = "--failure", .repeatable = true},
      {.name = "--frames"},
  };
  return specs;
}

const char* const session_option_help =
    "  --var N=V        set host variable N (a number or a name from 'gaugehost vars')\n"
    "                   to V before the first frame (repeatable)\n"
    "  --failure K      make host failure K active (repeatable)\n"
    "  --frames K       updates to run before looking at the gauge (default 1;\n"
    "                   the first update places needles at their values)\n";

SessionSettings session_settings(const ParsedArguments& parsed) {
  SessionSettings settings;
  // Each --var is parsed as N=V, where N may also be a catalogue name. Repeated options keep their
  // command-line order.
  for (const std::string& v : parsed.values("--var"))
    settings.vars.push_back(parse_var_assignment(v));
  for (const std::string& f : parsed.values("--failure"))
    settings.failures.push_back(uint32_t(parse_integer(f, "failure key", 1, UINT32_MAX)));
  if (parsed.has("--frames"))
    settings.frames = int(parse_integer(parsed.value_or("--frames", ""), "--frames", 1, max_frames));
  return settings;
}

void throw_if_faulted(const GaugeInstance& gauge, const std::string& module_path) {
  if (!gauge.faulted()) return;
  // The runtime's message usually names the module already.
  const std::string& fault = gauge.fault_message();
  // The module path is prefixed only when the message lacks the module file name. With module_file
  // "a.gau", a message containing "a.gau" passes unchanged, and any other message becomes "PATH:
  // message".
  const bool names_module = fault.find(gauge.info().module_file) != std::string::npos;
  throw std::runtime_error(names_module ? fault : module_path + ": " + fault);
}

void report_stopped(const GaugeInstance& gauge) {
  std::fprintf(stderr, "gaugehost: stopped: %s: %s\n", gauge.info().module_file.c_str(),
               render::short_stop_reason(gauge.fault_message(), gauge.info().module_file).c_str());
}

void warn_about_unused_settings(const SessionSettings& settings,
                                const std::vector<GaugeInstance*>& gauges) {
  std::set<uint32_t> variables, failure_keys;
  for (GaugeInstance* gauge : gauges) {
    // A single stopped gauge makes the whole check return silently: what it reads is then unknown,
    // and any warning could be wrong.
    if (gauge->faulted()) return;
    const server::GaugeReads reads = server::gauge_reads(*gauge);
    variables.insert(reads.variables.begin(), reads.variables.end());
    failure_keys.insert(reads.failure_keys.begin(), reads.failure_keys.end());
  }
  // Variables are compared by number, so a --var given by name matches a gauge that reads that
  // number.
  for (auto [number, value] : settings.vars)
    if (!variables.count(number))
      std::fprintf(stderr, "gaugehost: warning: --var %s changes nothing: no gauge here reads it\n",
                   describe_host_variable(number).c_str());
  for (uint32_t key : settings.failures)
    if (!failure_keys.count(key))
      std::fprintf(stderr,
                   "gaugehost: warning: --failure %u changes nothing: no element here fails on it\n",
                   key);
}

std::unique_ptr<GaugeSession> run_gauge(const std::string& module_path,
                                        const SessionSettings& settings, bool keep_stopped) {
  expect_module_file(module_path);
  auto session = std::make_unique<GaugeSession>();
  // These are set before load because the gauge is handed this environment when it loads, and
  // install and the first frame already read from it.
  for (auto [number, value] : settings.vars) session->environment.set_var(number, value);
  for (uint32_t key : settings.failures) session->environment.set_failure(key, true);
  session->gauge = GaugeInstance::load(module_path, session->environment);
  GaugeInstance& gauge = *session->gauge;
  // The && stops at the first false step: a failed install skips initialize, and a false frame
  // ends the loop early.
  bool running = gauge.install() && gauge.initialize();
  for (int i = 0; running && i < settings.frames; ++i) running = gauge.frame();
  // Only a faulted gauge is kept; a gauge that stopped without a fault still throws, even with
  // keep_stopped.
  if (!running && keep_stopped && gauge.faulted()) return session;
  if (!running) {
    // A fault throws its own message. A stop without a fault falls through to the generic "the
    // gauge stopped".
    throw_if_faulted(gauge, module_path);
    throw std::runtime_error(module_path + ": the gauge stopped");
  }
  if (running) warn_about_unused_settings(settings, {&gauge});
  return session;
}

}  // namespace gh::cli
