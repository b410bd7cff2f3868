// The mouse-area overlay: outlines where the areas are, labels what they do.
#include <gtest/gtest.h>

#include "host/render/gauge_picture.h"
#include "host/render/mouse_overlay.h"
#include "tests/render/pixels.h"

namespace gh::render {
namespace {

using namespace testing;

// Each label must contain every listed part; the order of parts and any other text are not
// checked.
TEST(MouseOverlay, LabelsSayEventFunctionCursorAndHelp) {
  struct Case {
    MouseArea area;
    std::vector<std::string> parts;
  };
  // A parent with a help id is labelled by that id alone. A function address shows only as "fn",
  // alongside the cursor and help.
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
  // A black 100 × 80 picture under id 1 serves as the background.
  PictureSet pictures;
  pictures.images[1] = solid_image(100, 80, 0x000000);
  const std::vector<ElementState> elements{
      {.kind = ElementKind::static_image, .detail = PlacedState{.picture = 1, .top_left = {}}}};
  // The single area spans x 20 to 60 and y 30 to 50 in gauge units.
  const GaugeScene scene{.width = 100, .height = 80, .elements = &elements,
                         .pictures = pictures.lookup(),
                         .mouse_areas = {{.x = 20, .y = 30, .width = 40, .height = 20,
                                          .cursor = 2, .event_id = 0x100FE}}};
  for (int width : {100, 300}) {
    // Output pixels per gauge unit: 1 at width 100 and 3 at width 300.
    const double scale = width / 100.0;
    Surface plain = draw_gauge(scene, {.width = width, .mouse_overlay = false});
    Surface marked = draw_gauge(scene, {.width = width, .mouse_overlay = true});
    SCOPED_TRACE(width);
    // Right edge of the area, half-way down: outlined only with the overlay.
    const int edge_x = int(60 * scale) - 1, mid_y = int(40 * scale);
    EXPECT_EQ(pixel(plain.get(), edge_x, mid_y), 0u);
    // With the overlay, the outline pixel has a strong blue component.
    EXPECT_GT(blue(pixel(marked.get(), edge_x, mid_y)), 128);
    // x 80 (240 at width 300) lies past the area's right edge at 60, so it stays black.
    EXPECT_EQ(pixel(marked.get(), int(80 * scale), mid_y), 0u) << "nothing outside the area";
  }
}

// Pairs of narrow click areas side by side (as the clock's corners are at
// panel size), one by the picture's edge: every label lies inside the
// picture and none covers another.
TEST(MouseOverlay, LabelsNeitherOverlapNorLeaveThePicture) {
  struct Case {
    const char* what;
    std::vector<MouseArea> areas;
  };
  // In the corner case the right half ends at x 120, y 80, exactly the picture's corner. The
  // parent covering the whole picture carries a help label too.
  const Case cases[] = {
      {"two narrow halves", {{.x = 10, .y = 10, .width = 12, .height = 30, .cursor = 2, .event_id = 0x10079},
                             {.x = 22, .y = 10, .width = 12, .height = 30, .cursor = 1, .event_id = 0x1007A}}},
      {"halves in the bottom-right corner",
       {{.x = 100, .y = 60, .width = 10, .height = 20, .cursor = 2, .event_id = 0x1007B},
        {.x = 110, .y = 60, .width = 10, .height = 20, .cursor = 1, .event_id = 0x1007C},
        {.is_parent = true, .x = 0, .y = 0, .width = 120, .height = 80, .help_id = 0xA60A}}},
      {"a strip of four", {{.x = 0, .y = 30, .width = 8, .height = 8, .cursor = 2, .function = 0x10001000},
                           {.x = 8, .y = 30, .width = 8, .height = 8, .cursor = 1, .function = 0x10001010},
                           {.x = 16, .y = 30, .width = 8, .height = 8, .cursor = 2, .event_id = 0x100FE},
                           {.x = 24, .y = 30, .width = 8, .height = 8, .cursor = 1, .event_id = 0x100FD}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 120 × 80 picture, the size every label box is checked against.
    Surface picture = make_surface(120, 80);
    Context cr = make_context(picture.get());
    draw_mouse_outlines(cr.get(), c.areas);
    OverlayLabels labels;
    // Labels are collected for all areas first, then laid out and drawn in one pass that returns
    // their boxes.
    labels.add(cr.get(), c.areas);
    const auto boxes = labels.draw(cr.get(), 120, 80);
    size_t labelled = 0;
    // Only areas with a non-empty label get a box.
    for (const MouseArea& a : c.areas) labelled += mouse_area_label(a).empty() ? 0 : 1;
    ASSERT_EQ(boxes.size(), labelled);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const auto& b = boxes[i];
      EXPECT_GE(b.x, 0);
      EXPECT_GE(b.y, 0);
      EXPECT_LE(b.x + b.width, 120);
      EXPECT_LE(b.y + b.height, 80);
      // Compares each box only with the boxes before it, so every pair is checked once.
      for (size_t j = 0; j < i; ++j) {
        const auto& o = boxes[j];
        // An open-interval overlap test, so boxes that only touch at an edge pass.
        EXPECT_FALSE(b.x < o.x + o.width && o.x < b.x + b.width && b.y < o.y + o.height &&
                     o.y < b.y + b.height)
            << "labels " << j << " and " << i << " overlap";
      }
    }
  }
}

}  // namespace
}  // namespace gh::render
