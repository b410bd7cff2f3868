// gaugehost bench as a program: it reports every figure for every gauge of
// the built panel, finds the panel beside its build by default, and turns
// bad values away with one line. (Figures are not judged: no timings.)
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>

#include "host/panel/panel_config.h"
#include "tests/support/gaugehost_runs.h"

namespace gh::cli {
namespace {

const std::string panel_cfg = std::string(GAUGE_DIST_DIR) + "/panel.cfg";

using gauge_test::Outcome;

Outcome run(const std::string& arguments) { return gauge_test::run_gaugehost("bench " + arguments); }

// The placements of the panel's window, as its own lines give them.
size_t placements() { return load_panel_config(panel_cfg).windows.at(0).gauges.size(); }

// The number on the line that begins (after spaces) with `label`, or -1.
double figure(const std::string& out, const std::string& label) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, label.size(), label) != 0) continue;
    std::smatch m;
    const std::string rest = line.substr(at + label.size());
    if (std::regex_search(rest, m, std::regex(R"(([0-9]+(\.[0-9]+)?))"))) return std::stod(m[1]);
  }
  return -1;
}

TEST(BenchCommand, ReportsEveryFigureForEveryGauge) {
  // Without a configuration: the panel.cfg beside this build's modules.
  for (const std::string& config : {panel_cfg, std::string()}) {
    SCOPED_TRACE(config.empty() ? "default panel" : config);
    const Outcome o = run(config + " --frames 2 --runs 1 --warmup 1");
    ASSERT_EQ(o.exit_code, 0) << o.err;
    for (const char* label : {"update", "plot", "full frame", "floor", "frames per second",
                              "full frame / floor", "whole panel"})
      EXPECT_GT(figure(o.out, label), 0) << label << " in\n" << o.out;
    // Every placement: each in the loading table and in the per-frame one.
    for (size_t i = 0; i < placements(); ++i) {
      const std::string key = (i < 10 ? "gauge0" : "gauge") + std::to_string(i);
      EXPECT_NE(o.out.find(key), o.out.rfind(key)) << key << " not in both tables";
    }
    EXPECT_NE(o.out.find("VmRSS"), std::string::npos);
    EXPECT_NE(o.out.find("VmHWM"), std::string::npos);
  }
}

// The named figure of a --json output, or -1.
double json_figure(const std::string& out, const std::string& name) {
  std::smatch m;
  const std::regex pattern("\"" + name + "\": (-?[0-9.eE+-]+)");
  return std::regex_search(out, m, pattern) ? std::stod(m[1]) : -1.0;
}

// --json prints one object holding every named figure as a positive number;
// --repeat 3 benches the panel's placements three times over.
TEST(BenchCommand, JsonNamesEveryFigureAndRepeatGrowsThePanel) {
  const Outcome o = run(panel_cfg + " --frames 2 --runs 1 --warmup 1 --json --repeat 3");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out.front(), '{');
  EXPECT_EQ(o.out[o.out.find_last_not_of('\n')], '}');
  auto number = [&](const std::string& name) { return json_figure(o.out, name); };
  for (const char* name : {"update_us", "plot_us", "frame_us", "floor_us", "static_frame_us",
                           "bandwidth_floor_us", "scale1_us_per_px", "scaled_800_us_per_px",
                           "scaled_1600_us_per_px", "update_us_per_call", "rss_mib"})
    EXPECT_GT(number(name), 0) << name << " in\n" << o.out;
  EXPECT_TRUE(o.out.find("\"per_placement_mib\": ") != std::string::npos);
  EXPECT_EQ(number("gauges"), double(3 * placements()));
  const Outcome once = run(panel_cfg + " --frames 2 --runs 1 --warmup 1 --json");
  ASSERT_EQ(once.exit_code, 0) << once.err;
  EXPECT_EQ(json_figure(once.out, "gauges"), double(placements()));
  EXPECT_GT(json_figure(once.out, "module_calls_per_frame"), 0);
  EXPECT_EQ(number("module_calls_per_frame"), 3 * json_figure(once.out, "module_calls_per_frame"))
      << "each copy runs its own modules";
}

TEST(BenchCommand, BadValuesGiveOneLine) {
  const std::string cases[] = {
      panel_cfg + " --frames 0",
      panel_cfg + " --frames many",
      panel_cfg + " --runs 0",
      panel_cfg + " --warmup -1",
      panel_cfg + " --width 100",
      panel_cfg + " --window 5",
      panel_cfg + " --repeat 0",
      panel_cfg + " --repeat 21",
      "/nonexistent/panel.cfg",
      panel_cfg + " --gauges /nonexistent",
      panel_cfg + " second.cfg",
  };
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    const Outcome o = run(arguments);
    EXPECT_TRUE(o.exit_code == 1 || o.exit_code == 2) << "exit " << o.exit_code;
    EXPECT_EQ(o.err.rfind("gaugehost: ", 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace gh::cli
