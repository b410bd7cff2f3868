// The bench's floor paints what the renderer paints: the same element
// states of real modules, composited from prepared surfaces, give the same
// picture. Otherwise the ratio the bench prints would compare unlike work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/cli/bench_floor.h"
#include "host/render/gauge_picture.h"
#include "host/panel/scenario.h"

namespace gh::cli {
namespace {

uint32_t pixel_at(cairo_surface_t* s, int x, int y) {
  const unsigned char* row =
      cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// Largest difference of the four 8-bit channels.
int channel_difference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

struct Painted {
  render::Surface by_renderer, by_floor;
  int width = 0, height = 0;
};

// Runs the module in the cruise state and paints its last plot both ways.
Painted paint_both_ways(const std::string& module) {
  HostEnvironment env;
  for (auto [number, value] : builtin_cruise_state()) env.set_var(number, value);
  auto gauge = GaugeInstance::load(std::string(GAUGE_DIST_DIR) + "/" + module + ".gau", env);
  EXPECT_TRUE(gauge->install() && gauge->initialize());
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(gauge->frame()) << gauge->fault_message();

  const render::GaugeScene scene = render::scene_of(*gauge);
  render::PictureSurfaces pictures(scene.pictures);
  Painted out{.width = scene.width, .height = scene.height};
  out.by_renderer = render::make_surface(scene.width, scene.height);
  render::Context renderer = render::make_context(out.by_renderer.get());
  for (const ElementState& e : gauge->elements())
    render::paint_element(renderer.get(), e, pictures);
  out.by_floor = render::make_surface(scene.width, scene.height);
  render::Context floor = render::make_context(out.by_floor.get());
  FloorScene(gauge->elements(), pictures).paint(floor.get());
  cairo_surface_flush(out.by_renderer.get());
  cairo_surface_flush(out.by_floor.get());
  return out;
}

TEST(BenchFloor, PaintsTheRenderersPicture) {
  // Every kind of element among them: sprites, needles and a slider (HSI),
  // a moving-image root (trim), readouts (clock, fuel flow), an icon (turn
  // coordinator).
  const char* const modules[] = {"Orvane_hsi", "Orvane.Trim", "Orvane.Clock",
                                 "Orvane.FuelFlow1", "orvane_airspeed", "Orvane.TurnCoord"};
  for (const char* module : modules) {
    SCOPED_TRACE(module);
    Painted p = paint_both_ways(module);
    ASSERT_GT(p.width, 0);
    long differing = 0, drawn = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint32_t a = pixel_at(p.by_renderer.get(), x, y);
        if (a >> 24) ++drawn;
        if (channel_difference(a, pixel_at(p.by_floor.get(), x, y)) > 2) ++differing;
      }
    EXPECT_GT(drawn, long(p.width) * p.height / 4) << "the renderer drew little";
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace gh::cli
