// The mouse-area overlay: outlines where the areas are, labels what they do.
#include <gtest/gtest.h>

#include "host/render/gauge_picture.h"
#include "host/render/mouse_overlay.h"
#include "tests/render/pixels.h"

namespace gh::render {
namespace {

using namespace testing;

TEST(MouseOverlay, LabelsSayEventFunctionCursorAndHelp) {
  struct Case {
    MouseArea area;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {{.is_parent = true, .help_id = 0xA107}, {"help 0xA107"}},
      {{.cursor = 2, .event_id = 0x100FE}, {"ev 0x100FE", "cursor 2"}},
      {{.cursor = 1, .help_id = 0xA015, .function = 0x10001234}, {"fn", "cursor 1", "help 0xA015"}},
  };
  for (const Case& c : cases) {
    const std::string label = mouse_area_label(c.area);
    for (const std::string& part : c.parts)
      EXPECT_NE(label.find(part), std::string::npos) << label;
  }
  EXPECT_EQ(mouse_area_label({.is_parent = true}), "") << "a bare parent has no label";
}

TEST(MouseOverlay, OutlinesTheAreaAtTheOutputScale) {
  PictureSet pictures;
  pictures.images[1] = solid_image(100, 80, 0x000000);
  const std::vector<ElementState> elements{
      {.kind = ElementKind::static_image, .detail = PlacedState{.picture = 1, .top_left = {}}}};
  const GaugeScene scene{.width = 100, .height = 80, .elements = &elements,
                         .pictures = pictures.lookup(),
                         .mouse_areas = {{.x = 20, .y = 30, .width = 40, .height = 20,
                                          .cursor = 2, .event_id = 0x100FE}}};
  for (int width : {100, 300}) {
    const double scale = width / 100.0;
    Surface plain = draw_gauge(scene, {.width = width, .mouse_overlay = false});
    Surface marked = draw_gauge(scene, {.width = width, .mouse_overlay = true});
    SCOPED_TRACE(width);
    // Right edge of the area, half-way down: outlined only with the overlay.
    const int edge_x = int(60 * scale) - 1, mid_y = int(40 * scale);
    EXPECT_EQ(pixel(plain.get(), edge_x, mid_y), 0u);
    EXPECT_GT(blue(pixel(marked.get(), edge_x, mid_y)), 128);
    EXPECT_EQ(pixel(marked.get(), int(80 * scale), mid_y), 0u) << "nothing outside the area";
  }
}

}  // namespace
}  // namespace gh::render
