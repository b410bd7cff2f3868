#include "panel_session.h"

#include <cstdio>

#include "gauge_picture.h"
#include "numbers.h"

namespace gh::cli {

const std::vector<OptionSpec>& panel_option_specs() {
  static const std::vector<OptionSpec> specs = {
      {.name = "--gauges"},
      {.name = "--window"},
      {.name = "--width"},
  };
  return specs;
}

const char* const panel_option_help =
    "  --gauges DIR     where the .gau files are (default: the configuration's folder)\n"
    "  --window N       which [WindowNN] section to run, counting from 0 (default 0)\n"
    "  --width W        picture width in pixels (aspect of the window kept)\n";

std::unique_ptr<PanelSession> open_panel(const std::string& config_path,
                                         const ParsedArguments& parsed,
                                         const std::map<uint32_t, double>& vars) {
  PanelConfig config = load_panel_config(config_path);
  size_t window = 0;
  if (parsed.has("--window"))
    window = size_t(parse_integer(parsed.value_or("--window", ""), "--window", 0,
                                  int64_t(config.windows.size()) - 1));
  auto session = std::make_unique<PanelSession>();
  for (auto [number, value] : vars) session->environment.set_var(number, value);
  session->panel = std::make_unique<Panel>(
      config, window, parsed.value_or("--gauges", directory_of(config_path)),
      session->environment);
  return session;
}

int panel_width(const ParsedArguments& parsed, int fallback) {
  if (!parsed.has("--width")) return fallback;
  return int(parse_integer(parsed.value_or("--width", ""), "--width", 16,
                           render::max_output_width));
}

int report_faults(const Panel& panel) {
  auto faults = panel.faults();
  for (const std::string& f : faults) std::fprintf(stderr, "gaugehost: stopped: %s\n", f.c_str());
  return int(faults.size());
}

}  // namespace gh::cli
