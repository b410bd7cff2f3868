// Where gauges sit in their windows, and what a builder would trip over
// there: the one home of the size a placement gives a gauge and of the
// layout warnings (the panel commands, the server's log and the studio all
// print these).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/panel/panel_config.h"

namespace gh {

GaugeSize gauge_size(const GaugePlacement& placement, double default_width,
                     int background_width, int background_height) {
  GaugeSize size;
  size.width = placement.width.value_or(default_width);
  const double aspect =
      background_width > 0 ? double(background_height) / background_width : 1.0;
  size.height = placement.width && placement.height ? *placement.height : size.width * aspect;
  return size;
}

std::vector<std::string> layout_warnings(const PanelConfig& config,
                                         const std::vector<LaidOutGauge>& gauges) {
  // Rounding a number to the file's last decimal place moves it at most
  // half a unit of that place.
  const double slack = 0.5 * std::pow(10.0, -config.decimals) + 1e-9;
  auto name = [](const GaugePlacement& p) { return p.key + " (" + p.module + ")"; };
  auto number = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < gauges.size(); ++i) {
    const LaidOutGauge& g = gauges[i];
    const PanelWindow& w = config.windows.at(g.window);
    const std::string where = config.path + ":" + std::to_string(g.placement.line) + ": ";
    const double x = g.placement.x, y = g.placement.y;
    if (x < -slack || y < -slack || x + g.size.width > w.width + slack ||
        y + g.size.height > w.height + slack)
      out.push_back(where + name(g.placement) + " reaches outside its " + number(w.width) +
                    " x " + number(w.height) + " window");
    for (size_t j = 0; j < i; ++j) {
      const LaidOutGauge& o = gauges[j];
      if (o.window != g.window) continue;
      const double across = std::min(x + g.size.width, o.placement.x + o.size.width) -
                            std::max(x, o.placement.x);
      const double down = std::min(y + g.size.height, o.placement.y + o.size.height) -
                          std::max(y, o.placement.y);
      if (across > slack && down > slack)
        out.push_back(where + name(g.placement) + " overlaps " + name(o.placement));
    }
  }
  return out;
}

}  // namespace gh
