/*
 * Turns the options shared by the panel-running commands into a loaded panel. open_panel reads the
 * configuration, picks the window, fills the session's environment with the starting variables and
 * builds the Panel. It prints configuration warnings, panel notes and layout warnings to stderr,
 * in that order. The other helpers each read one option and check its range or folder.
 */
#include "host/cli/panel_session.h"

#include <cstdio>
#include <filesystem>

#include "host/render/gauge_picture.h"
#include "host/cli/file_kind.h"
#include "host/cli/numbers.h"

namespace gh::cli {

const std::vector<OptionSpec>& panel_option_specs() {
  static const std::vector<OptionSpec> specs = {
      {.name = "--gauges"},
      {.name = "--window"},
      {.name = "--width"},
      panel_config_spec(),
  };
  return specs;
}

const char* const panel_option_help =
    "  -c, --config F   the panel configuration, instead of naming it first\n"
    "  --gauges DIR     where the .gau files are (default: the configuration's folder)\n"
    "  --window N       only window N (the Nth [WindowNN] section, counting from 0);\n"
    "                   default: every window, side by side, top edges level\n"
    "  --width W        picture width in pixels (aspect of the window kept)\n";

size_t chosen_window(const ParsedArguments& parsed, const PanelConfig& config) {
  if (!parsed.has("--window")) return Panel::all_windows;
  // The accepted range is 0 to windows - 1, so with three windows the value 3 is refused. A
  // configuration with no windows refuses every value.
  return size_t(parse_integer(parsed.value_or("--window", ""), "--window", 0,
                              int64_t(config.windows.size()) - 1));
}

std::string gauge_folder(const ParsedArguments& parsed, const std::string& config_path) {
  if (!parsed.has("--gauges")) return directory_of(config_path);
  const std::string dir = parsed.value_or("--gauges", "");
  std::error_code error;
  // The error_code overload returns false instead of throwing when the path cannot be examined.
  if (!std::filesystem::is_directory(dir, error))
    throw UsageError("--gauges " + dir + ": no such folder");
  return dir;
}

std::unique_ptr<Panel> place_gauges(const PanelConfig& config, size_t window,
                                    const ParsedArguments& parsed,
                                    const std::string& config_path, HostEnvironment& env) {
  const std::string dir = gauge_folder(parsed, config_path);
  try {
    return std::make_unique<Panel>(config, window, dir, env);
  } catch (const MissingModuleError& e) {
    // The hint is added only when the panel's own folder was searched. An error from a folder
    // named with --gauges passes through unchanged.
    if (parsed.has("--gauges")) throw;
    throw MissingModuleError(std::string(e.what()) +
                             "; if the modules are in another folder, name it with --gauges DIR");
  }
}

std::unique_ptr<PanelSession> open_panel(const std::string& config_path,
                                         const ParsedArguments& parsed,
                                         const std::map<uint32_t, double>& vars) {
  expect_panel_file(config_path);
  const PanelConfig config = load_panel_config(config_path);
  for (const std::string& w : config.warnings)
    std::fprintf(stderr, "gaugehost: warning: %s\n", w.c_str());
  const size_t window = chosen_window(parsed, config);
  auto session = std::make_unique<PanelSession>();
  // Variables are set before the panel is built, because the gauges are installed and initialised
  // against this environment.
  for (auto [number, value] : vars) session->environment.set_var(number, value);
  // The panel refers to the session's own environment. The struct declares the environment first,
  // so it is destroyed after the gauges.
  session->panel = place_gauges(config, window, parsed, config_path, session->environment);
  for (const std::string& n : session->panel->notes())
    std::fprintf(stderr, "gaugehost: note: %s\n", n.c_str());
  for (const std::string& w : layout_warnings(config, *session->panel))
    std::fprintf(stderr, "gaugehost: warning: %s\n", w.c_str());
  return session;
}

int panel_width(const ParsedArguments& parsed, int fallback) {
  if (!parsed.has("--width")) return fallback;
  // Widths from 16 up to render::max_output_width are accepted.
  return int(parse_integer(parsed.value_or("--width", ""), "--width", 16,
                           render::max_output_width));
}

int report_faults(const Panel& panel) {
  auto faults = panel.faults();
  for (const std::string& f : faults) std::fprintf(stderr, "gaugehost: stopped: %s\n", f.c_str());
  return int(faults.size());
}

}  // namespace gh::cli
