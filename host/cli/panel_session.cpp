#include "host/cli/panel_session.h"

#include <cstdio>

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
    "  --window N       which [WindowNN] section to run, counting from 0 (default 0)\n"
    "  --width W        picture width in pixels (aspect of the window kept)\n";

void warn_about_placements(const std::string& config_path, const Panel& panel) {
  const PanelWindow& w = panel.window();
  const auto& gauges = panel.gauges();
  auto name = [](const PanelGauge& g) { return g.placement.key + " (" + g.placement.module + ")"; };
  for (size_t i = 0; i < gauges.size(); ++i) {
    const PanelGauge& g = gauges[i];
    const std::string where = config_path + ":" + std::to_string(g.placement.line) + ": ";
    if (g.x < 0 || g.y < 0 || g.x + g.width > w.width + 1e-9 || g.y + g.height > w.height + 1e-9)
      std::fprintf(stderr, "gaugehost: warning: %s%s reaches outside its %g x %g window\n",
                   where.c_str(), name(g).c_str(), w.width, w.height);
    for (size_t j = 0; j < i; ++j) {
      const PanelGauge& o = gauges[j];
      if (g.x < o.x + o.width && o.x < g.x + g.width && g.y < o.y + o.height && o.y < g.y + g.height)
        std::fprintf(stderr, "gaugehost: warning: %s%s overlaps %s\n", where.c_str(),
                     name(g).c_str(), name(o).c_str());
    }
  }
}

std::unique_ptr<PanelSession> open_panel(const std::string& config_path,
                                         const ParsedArguments& parsed,
                                         const std::map<uint32_t, double>& vars) {
  expect_panel_file(config_path);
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
  warn_about_placements(config_path, *session->panel);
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
