#include "panel/panel.h"

#include <cmath>
#include <filesystem>

#include "render/element_painter.h"
#include "render/mouse_overlay.h"

namespace gh {
namespace {

// The board behind the gauges.
constexpr double board_rgb[3] = {0.16, 0.17, 0.18};

[[noreturn]] void fail_at(const PanelConfig& config, int line,
                          const std::string& what) {
  throw PanelConfigError(config.path + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

std::string directory_of(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

Panel::Panel(const PanelConfig& config, size_t window_index,
             const std::string& gauge_dir, HostEnvironment& env) {
  if (window_index >= config.windows.size())
    throw PanelConfigError(config.path + ": no window " + std::to_string(window_index));
  window_ = config.windows[window_index];
  for (const GaugePlacement& p : window_.gauges) {
    std::string file = (std::filesystem::path(gauge_dir) / (p.module + ".gau")).string();
    if (!std::filesystem::is_regular_file(file))
      fail_at(config, p.line, "unknown module '" + p.module + "' (no " + file + ")");
    PanelGauge g{.placement = p};
    try {
      g.instance = GaugeInstance::load(file, env);
    } catch (const LoadError& e) {
      fail_at(config, p.line, e.what());
    }
    if (g.instance->info().name != p.gauge)
      fail_at(config, p.line, "module '" + p.module + "' has no gauge '" + p.gauge +
                                  "' (its gauge is '" + g.instance->info().name + "')");
    g.instance->install();
    g.instance->initialize();
    const GaugeInfo& info = g.instance->info();
    g.x = p.x;
    g.y = p.y;
    g.width = p.width.value_or(info.size_x_mm);
    double aspect = info.background_width > 0
                        ? double(info.background_height) / info.background_width
                        : 1.0;
    g.height = p.height.value_or(g.width * aspect);
    const GaugeInstance& gauge = *g.instance;
    g.pictures = std::make_unique<render::PictureSurfaces>(
        [&gauge](uint32_t id) { return gauge.image(id); });
    gauges_.push_back(std::move(g));
  }
}

void Panel::frame() {
  for (PanelGauge& g : gauges_)
    if (!g.instance->faulted()) g.instance->frame();
}

render::Surface Panel::draw(int width_px, bool mouse_overlay) const {
  const double scale = width_px / window_.width;
  const int height_px = std::max(1, int(std::lround(window_.height * scale)));
  render::Surface picture = render::make_surface(width_px, height_px);
  render::Context cr = render::make_context(picture.get());
  cairo_set_source_rgb(cr.get(), board_rgb[0], board_rgb[1], board_rgb[2]);
  cairo_paint(cr.get());
  for (const PanelGauge& g : gauges_) {
    const GaugeInfo& info = g.instance->info();
    if (info.background_width <= 0 || info.background_height <= 0) continue;
    cairo_save(cr.get());
    cairo_scale(cr.get(), scale, scale);
    cairo_rectangle(cr.get(), g.x, g.y, g.width, g.height);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), g.x, g.y);
    cairo_scale(cr.get(), g.width / info.background_width,
                g.height / info.background_height);
    const GaugeInstance& gauge = *g.instance;
    for (const ElementState& e : gauge.elements())
      render::paint_element(cr.get(), e, *g.pictures);
    if (mouse_overlay) render::draw_mouse_overlay(cr.get(), gauge.mouse_areas());
    cairo_restore(cr.get());
  }
  return picture;
}

PanelClick Panel::click(double px, double py, int width_px) {
  const double scale = width_px / window_.width;
  const double ux = px / scale, uy = py / scale;
  PanelClick out;
  // The gauge drawn last (on top) takes the click.
  for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
    PanelGauge& g = *it;
    if (ux < g.x || uy < g.y || ux >= g.x + g.width || uy >= g.y + g.height) continue;
    const GaugeInfo& info = g.instance->info();
    out.gauge = &g;
    out.gauge_x = int(std::floor((ux - g.x) * info.background_width / g.width));
    out.gauge_y = int(std::floor((uy - g.y) * info.background_height / g.height));
    if (!g.instance->faulted()) out.result = g.instance->click(out.gauge_x, out.gauge_y);
    return out;
  }
  return out;
}

std::vector<std::string> Panel::faults() const {
  std::vector<std::string> out;
  for (const PanelGauge& g : gauges_)
    if (g.instance->faulted())
      out.push_back(g.placement.module + "!" + g.placement.gauge + ": " +
                    g.instance->fault_message());
  return out;
}

}  // namespace gh
