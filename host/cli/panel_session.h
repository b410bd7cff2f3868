// A panel window loaded from a panel configuration with the options the
// panel-running commands share (--gauges, --window).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/panel/panel.h"

namespace gh::cli {

const std::vector<OptionSpec>& panel_option_specs();
extern const char* const panel_option_help;

struct PanelSession {
  HostEnvironment environment;  // declared first: the gauges refer to it
  std::unique_ptr<Panel> panel;
};

// Loads the configuration (its warnings on stderr), sets the starting
// variables, then loads, installs and initialises every gauge of the chosen
// window or windows (notes on modules found under another letter case and
// the layout warnings, panel/panel_config.h's layout_warnings, on stderr).
// Throws
// PanelConfigError / UsageError with one line.
std::unique_ptr<PanelSession> open_panel(const std::string& config_path,
                                         const ParsedArguments& parsed,
                                         const std::map<uint32_t, double>& vars);

// Where a panel's modules are read from: --gauges DIR, which must be a
// folder (UsageError otherwise), or else the panel file's own folder.
std::string gauge_folder(const ParsedArguments& parsed, const std::string& config_path);

// The gauges of `window` placed from the modules in gauge_folder(). A module
// missing from the panel's own folder (no --gauges given) says that
// --gauges names the folder they are in.
std::unique_ptr<Panel> place_gauges(const PanelConfig& config, size_t window,
                                    const ParsedArguments& parsed,
                                    const std::string& config_path, HostEnvironment& env);

// --window N, or Panel::all_windows when not given.
size_t chosen_window(const ParsedArguments& parsed, const PanelConfig& config);

// Output width in pixels from --width (default `fallback`).
int panel_width(const ParsedArguments& parsed, int fallback);

// Prints one line per gauge that stopped; returns how many did.
int report_faults(const Panel& panel);

}  // namespace gh::cli
