// Every readout of the shipped modules can be read at rest: with the host's
// variables at zero, nothing drawn after a text box (a needle's tail, a
// counterweight, a hub) covers any pixel of it.
#include <gtest/gtest.h>

#include <cstring>

#include "host/render/gauge_picture.h"
#include "tests/support/running_gauge.h"

namespace gh::render {
namespace {

using gauge_test::module_catalogue;
using gauge_test::RunningGauge;

// Pixels of the box that differ between the two pictures.
int differing_in_box(cairo_surface_t* a, cairo_surface_t* b, const StringState& box) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  const int x0 = std::max(0, int(box.box_top_left.x)), y0 = std::max(0, int(box.box_top_left.y));
  const int x1 = std::min(w, int(box.box_top_left.x) + box.box_width);
  const int y1 = std::min(h, int(box.box_top_left.y) + box.box_height);
  int differing = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto at = [&](cairo_surface_t* s) {
        uint32_t p;
        std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
        return p;
      };
      differing += at(a) != at(b);
    }
  return differing;
}

TEST(Readouts, NothingCoversATextBoxAtRest) {
  int readouts = 0;
  for (const auto& m : module_catalogue()) {
    SCOPED_TRACE(m.file);
    RunningGauge g{m.file};
    g.frames(5);
    const std::vector<ElementState>& elements = g.gauge->elements();
    GaugeScene scene = scene_of(*g.gauge);
    const Surface whole = draw_gauge(scene, {});
    for (size_t i = 0; i < elements.size(); ++i) {
      const auto* text = std::get_if<StringState>(&elements[i].detail);
      if (!text || elements[i].hidden || text->box_width <= 0 || text->box_height <= 0) continue;
      ++readouts;
      // The gauge drawn up to this text box and no further.
      const std::vector<ElementState> below(elements.begin(), elements.begin() + long(i) + 1);
      scene.elements = &below;
      const Surface up_to = draw_gauge(scene, {});
      scene.elements = &elements;
      EXPECT_EQ(differing_in_box(whole.get(), up_to.get(), *text), 0)
          << "text box " << i << " ('" << text->text << "') is covered by a later picture";
    }
  }
  EXPECT_GE(readouts, 3) << "the clock's, the fuel flow's and the total fuel's readouts at least";
}

}  // namespace
}  // namespace gh::render
