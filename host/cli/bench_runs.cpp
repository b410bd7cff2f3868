#include "bench_runs.h"

#include <algorithm>
#include <filesystem>

#include "bench_floor.h"
#include "gauge_picture.h"

namespace gh::cli {
namespace {

// Clears a gauge's slot to the board colour, clipped to it, and moves the
// origin to its corner; the caller restores.
void enter_slot(cairo_t* cr, const Slot& s) {
  cairo_save(cr);
  cairo_rectangle(cr, s.x, s.y, s.width, s.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.16, 0.17, 0.18);
  cairo_paint(cr);
  cairo_translate(cr, s.x, s.y);
}

}  // namespace

double micros_since(BenchClock::time_point start) {
  return std::chrono::duration<double, std::micro>(BenchClock::now() - start).count();
}

std::vector<Slot> lay_out(const Panel& panel, int& surface_width, int& surface_height) {
  constexpr int row_limit = 2048, gap = 2;
  std::vector<Slot> slots;
  int x = 0, y = 0, row_height = 0;
  surface_width = surface_height = 1;
  for (const PanelGauge& g : panel.gauges()) {
    const render::GaugeScene scene = render::scene_of(*g.instance);
    Slot s{.width = std::max(scene.width, 0), .height = std::max(scene.height, 0)};
    if (x > 0 && x + s.width > row_limit) {
      x = 0;
      y += row_height + gap;
      row_height = 0;
    }
    s.x = x;
    s.y = y;
    x += s.width + gap;
    row_height = std::max(row_height, s.height);
    surface_width = std::max(surface_width, s.x + s.width);
    surface_height = std::max(surface_height, s.y + s.height);
    slots.push_back(s);
  }
  return slots;
}

RunTimes timed_run(Panel& panel, const std::vector<Slot>& slots, cairo_t* cr, int frames) {
  const size_t n = panel.gauges().size();
  RunTimes t;
  t.update.assign(n, 0);
  t.plot.assign(n, 0);
  t.floor.assign(n, 0);
  t.instructions.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    t.instructions[i] = -double(panel.gauges()[i].instance->machine().instructions_executed());

  for (int f = 0; f < frames; ++f) {
    for (size_t i = 0; i < n; ++i) {
      GaugeInstance& gauge = *panel.gauges()[i].instance;
      const auto start = BenchClock::now();
      if (!gauge.faulted()) gauge.frame();
      t.update[i] += micros_since(start);
    }
    for (size_t i = 0; i < n; ++i) {
      const auto start = BenchClock::now();
      const PanelGauge& g = panel.gauges()[i];
      enter_slot(cr, slots[i]);
      // As Panel::draw paints a gauge, with the surfaces the panel keeps.
      for (const ElementState& e : g.instance->elements())
        render::paint_element(cr, e, *g.pictures);
      cairo_restore(cr);
      t.plot[i] += micros_since(start);
    }
  }

  // The floor of the pictures this run ended with.
  std::vector<std::unique_ptr<FloorScene>> floors;
  for (const PanelGauge& g : panel.gauges()) {
    floors.push_back(std::make_unique<FloorScene>(g.instance->elements(), *g.pictures));
  }
  for (int f = 0; f < frames; ++f)
    for (size_t i = 0; i < n; ++i) {
      const auto start = BenchClock::now();
      enter_slot(cr, slots[i]);
      floors[i]->paint(cr);
      cairo_restore(cr);
      t.floor[i] += micros_since(start);
    }

  for (size_t i = 0; i < n; ++i) {
    t.instructions[i] += double(panel.gauges()[i].instance->machine().instructions_executed());
    t.instructions[i] /= frames;
    t.update[i] /= frames;
    t.plot[i] /= frames;
    t.floor[i] /= frames;
    t.update_total += t.update[i];
    t.plot_total += t.plot[i];
    t.floor_total += t.floor[i];
  }
  return t;
}

// Each gauge of the panel loaded, installed and initialised again, timed.
// The instances are kept until all are loaded, so each machine takes fresh
// memory as in the panel, not the pages of the one before.
std::vector<LoadTimes> time_loading(const Panel& panel, const std::string& gauge_dir,
                                    const std::map<uint32_t, double>& state) {
  HostEnvironment env;
  for (auto [number, value] : state) env.set_var(number, value);
  std::vector<std::unique_ptr<GaugeInstance>> loaded;
  std::vector<LoadTimes> out;
  for (const PanelGauge& g : panel.gauges()) {
    const std::string file =
        (std::filesystem::path(gauge_dir) / (g.placement.module + ".gau")).string();
    LoadTimes t;
    auto start = BenchClock::now();
    loaded.push_back(GaugeInstance::load(file, env));
    t.load = micros_since(start) / 1000;
    start = BenchClock::now();
    loaded.back()->install();
    loaded.back()->initialize();
    t.install = micros_since(start) / 1000;
    out.push_back(t);
  }
  return out;
}

}  // namespace gh::cli
