#include "host/cli/bench_runs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/cli/bench_floor.h"
#include "host/render/gauge_picture.h"

namespace gh::cli {
namespace {

// Clears a gauge's slot to the board colour, clipped to it, and moves the
// origin to its corner; the caller restores.
void enter_slot(cairo_t* cr, const Slot& s) {
  cairo_save(cr);
  cairo_rectangle(cr, s.x, s.y, s.width, s.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, board_colour.red, board_colour.green, board_colour.blue);
  cairo_paint(cr);
  cairo_translate(cr, s.x, s.y);
}

render::CanvasBox box_of(const Slot& s) {
  return {.x = double(s.x), .y = double(s.y), .width = double(s.width),
          .height = double(s.height),
          .background_width = s.width, .background_height = s.height};
}

// Gauge i's kept picture brought up to date (or repainted) and, when it
// changed, composed into its slot as the panel composes it (the board
// below it only where the picture has see-through pixels).
void plot_gauge(const PanelGauge& g, const Slot& s, render::GaugeCanvas& canvas, cairo_t* cr,
                bool repaint) {
  if (!canvas.show(g.instance->elements(), box_of(s), repaint)) return;
  // An opaque picture covers its slot: no board below it.
  if (canvas.opaque()) {
    canvas.compose(cr);
    return;
  }
  enter_slot(cr, s);
  cairo_translate(cr, -s.x, -s.y);
  canvas.compose(cr);
  cairo_restore(cr);
}

// The whole panel redrawn at `width` pixels, every gauge repainted.
void draw_from_scratch(const Panel& panel, int width) { panel.picture(width, true); }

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

SlotCanvases make_canvases(const Panel& panel, cairo_surface_t* target) {
  SlotCanvases out;
  for (const PanelGauge& g : panel.gauges())
    out.push_back(std::make_unique<render::GaugeCanvas>(*g.pictures, board_colour, target));
  return out;
}

RunTimes timed_run(Panel& panel, const std::vector<Slot>& slots, SlotCanvases& canvases,
                   cairo_t* cr, int frames, const std::vector<int>& widths) {
  const size_t n = panel.gauges().size();
  RunTimes t;
  t.update.assign(n, 0);
  t.plot.assign(n, 0);
  t.floor.assign(n, 0);
  t.instructions.assign(n, 0);
  t.calls.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Machine& machine = panel.gauges()[i].instance->machine();
    t.instructions[i] = -double(machine.instructions_executed());
    t.calls[i] = -double(machine.calls_made());
  }

  for (int f = 0; f < frames; ++f) {
    for (size_t i = 0; i < n; ++i) {
      GaugeInstance& gauge = *panel.gauges()[i].instance;
      const auto start = BenchClock::now();
      if (!gauge.faulted()) gauge.frame();
      t.update[i] += micros_since(start);
    }
    for (size_t i = 0; i < n; ++i) {
      const auto start = BenchClock::now();
      plot_gauge(panel.gauges()[i], slots[i], *canvases[i], cr, true);
      t.plot[i] += micros_since(start);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Machine& machine = panel.gauges()[i].instance->machine();
    t.instructions[i] += double(machine.instructions_executed());
    t.calls[i] += double(machine.calls_made());
  }

  // The floor of the pictures this run ended with, and the bandwidth
  // floor, on a surface of the same size.
  cairo_surface_t* target = cairo_get_target(cr);
  const render::Surface floor_surface = render::make_surface(
      cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
  const render::Context floor_cr = render::make_context(floor_surface.get());
  std::vector<std::unique_ptr<FloorScene>> floors;
  for (const PanelGauge& g : panel.gauges()) {
    floors.push_back(std::make_unique<FloorScene>(g.instance->elements(), *g.pictures));
  }
  for (int f = 0; f < frames; ++f)
    for (size_t i = 0; i < n; ++i) {
      const auto start = BenchClock::now();
      enter_slot(floor_cr.get(), slots[i]);
      floors[i]->paint(floor_cr.get());
      cairo_restore(floor_cr.get());
      t.floor[i] += micros_since(start);
    }

  // The bandwidth floor: every slot's pixels written once, nothing read.
  cairo_surface_flush(floor_surface.get());
  unsigned char* data = cairo_image_surface_get_data(floor_surface.get());
  const int stride = cairo_image_surface_get_stride(floor_surface.get());
  {
    const auto start = BenchClock::now();
    for (int f = 0; f < frames; ++f)
      for (const Slot& s : slots)
        for (int y = s.y; y < s.y + s.height; ++y)
          std::memset(data + size_t(y) * stride + size_t(s.x) * 4, f & 0xFF, size_t(s.width) * 4);
    t.bandwidth = micros_since(start) / frames;
  }
  cairo_surface_mark_dirty(floor_surface.get());

  // Frames of updates alone, then frames in which the panel is updated and
  // redrawn where it changed.
  {
    const auto start = BenchClock::now();
    for (int f = 0; f < frames; ++f)
      for (const PanelGauge& g : panel.gauges())
        if (!g.instance->faulted()) g.instance->frame();
    t.update_alone = micros_since(start) / frames;
  }
  {
    const auto start = BenchClock::now();
    for (int f = 0; f < frames; ++f) {
      panel.frame();
      for (size_t i : panel.changed()) plot_gauge(panel.gauges()[i], slots[i], *canvases[i], cr, false);
    }
    t.static_frame = micros_since(start) / frames;
  }

  // The whole panel drawn from scratch at output widths.
  const int scaled_frames = std::max(1, frames / 10);
  for (int width : widths) {
    const auto start = BenchClock::now();
    for (int f = 0; f < scaled_frames; ++f) draw_from_scratch(panel, width);
    t.scaled[width] = micros_since(start) / scaled_frames;
  }

  for (size_t i = 0; i < n; ++i) {
    t.instructions[i] /= frames;
    t.calls[i] /= frames;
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
                                    HostEnvironment& env,
                                    std::vector<std::unique_ptr<GaugeInstance>>& loaded) {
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
