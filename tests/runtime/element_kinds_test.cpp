// Each element kind as the engine computes it, through the real modules
// that use it; expectations come from the modules' own records and bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/runtime/element_kinds.h"
#include "host/runtime/needle_math.h"
#include "framework/record_layout.h"
#include "tests/support/running_gauge.h"

namespace gh {
namespace {

namespace L = layout;
using gauge_test::find_element;

// A module installed and initialized; show() gives the element with a
// resource id after a frame with one host variable set.
struct Running : gauge_test::RunningGauge {
  explicit Running(const char* file) : RunningGauge(file, gauge_test::Stage::initialized) {}
  const ElementState& show(uint32_t var, double value, uint32_t resource_id) {
    RunningGauge::show(var, value);
    const ElementState* e = find_element(*gauge, resource_id);
    EXPECT_NE(e, nullptr);
    return *e;
  }
};

TEST(ElementKinds, MovingImageStaysWithinItsStrip) {
  Running trim("Orvane.Trim.gau");
  const ElementState& first = trim.show(318, -16384, 100);
  const auto& window = std::get<MovingImageState>(first.detail);
  int travel = trim.gauge->image(window.strip)->height - trim.gauge->image(window.window)->height;
  EXPECT_EQ(trim.gauge->info().background_height, window.window_height);
  struct Case { double trim; double offset; };
  for (const Case& c : std::vector<Case>{{-16384, 0}, {16384, double(travel)},
                                         {40000, double(travel)}, {-40000, 0}}) {
    const auto& m = std::get<MovingImageState>(trim.show(318, c.trim, 100).detail);
    EXPECT_DOUBLE_EQ(m.strip_offset.y, c.offset) << c.trim;
    EXPECT_EQ(m.strip_offset.x, 0);
  }
  double middle = std::get<MovingImageState>(trim.show(318, 0, 100).detail).strip_offset.y;
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, travel);
}

TEST(ElementKinds, CompassCardTurnsCounterclockwiseInItsMask) {
  Running hsi("Orvane_hsi.gau");
  const ElementState& card = hsi.show(81, 90, 0x2300);
  const auto& s = std::get<SpriteState>(card.detail);
  EXPECT_DOUBLE_EQ(s.rotation_ccw_degrees,
                   90 * hsi.gauge->machine().read_f64(card.address + L::sprite::rotation_scale));
  EXPECT_EQ(s.mask, 0x2303u);
  const Image* texture = hsi.gauge->image(s.texture);
  const Image* mask = hsi.gauge->image(s.mask);
  ASSERT_TRUE(texture && mask);
  PointD middle = s.texture_to_background.apply({texture->width / 2.0, texture->height / 2.0});
  // The card's middle is on the turning point, within a pixel of the mask's centre.
  EXPECT_NEAR(middle.x, s.turning_point.x, 1e-9);
  EXPECT_NEAR(middle.y, s.turning_point.y, 1e-9);
  EXPECT_NEAR(middle.x, s.mask_top_left.x + mask->width / 2.0, 1.0);
  EXPECT_NEAR(middle.y, s.mask_top_left.y + mask->height / 2.0, 1.0);
  // At heading 90 the texture's right side (E) is at the top.
  PointD east = s.texture_to_background.apply({texture->width - 1.0, texture->height / 2.0});
  EXPECT_NEAR(east.x, middle.x, 1e-6);
  EXPECT_LT(east.y, middle.y - 100);
}

TEST(ElementKinds, DeviationBarShiftsAcrossItsCourse) {
  Running hsi("Orvane_hsi.gau");
  const ElementState& bar = hsi.show(40, 80, 0x2200);
  const auto& s = std::get<SpriteState>(bar.detail);
  EXPECT_DOUBLE_EQ(s.shift.y, 80 * hsi.gauge->machine().read_f64(bar.address + L::sprite::y_scale));
  EXPECT_EQ(s.shift.x, 0);
}

TEST(ElementKinds, IconPictureFollowsItsIndex) {
  Running reverser("orvane_reverser.gau");
  EXPECT_EQ(std::get<PlacedState>(reverser.show(128, 0, 0x2000).detail).picture, 0x2000u);
  EXPECT_EQ(std::get<PlacedState>(reverser.show(128, -1, 0x2000).detail).picture, 0x2003u);
  // A one-picture icon given index 1 draws nothing.
  Running turn("Orvane.TurnCoord.gau");
  EXPECT_EQ(std::get<PlacedState>(turn.show(279, 0, 0x5000).detail).picture, 0x5000u);
  EXPECT_EQ(std::get<PlacedState>(turn.show(279, 1, 0x5000).detail).picture, 0u);
}

TEST(ElementKinds, Version800SliderMovesByItsElementCallback) {
  Running flaps("orvane_flaps.gau");
  const ElementState& rest = flaps.show(328, 0, 0x1100);
  double y0 = std::get<PlacedState>(rest.detail).top_left.y;
  double y_scale = flaps.gauge->machine().read_f64(rest.address + L::slider::y_scale);
  const ElementState& down = flaps.show(328, 8192, 0x1100);
  EXPECT_NEAR(std::get<PlacedState>(down.detail).top_left.y - y0, 8192 * y_scale, 1e-9);
}

// The host fills every table point's `degrees` with the direction from the
// needle's position to the point's pixel.
TEST(ElementKinds, CalibrationTablesGetTheirDegrees) {
  int tables = 0;
  for (const char* file : {"Orvane.N1Eng1.gau", "Orvane.PressRatio1.gau", "orvane_airspeed.gau",
                           "Orvane.FlapDial.gau"}) {
    Running g(file);
    ASSERT_TRUE(g.gauge->frame());
    for (const ElementState& e : g.gauge->elements()) {
      if (e.kind != ElementKind::needle) continue;
      const auto table = g.calibration_table(e.address);
      if (table.empty()) continue;
      ++tables;
      double px = g.i32(e.address + L::element::position);
      double py = g.i32(e.address + L::element::position + 4);
      for (size_t i = 0; i < table.size(); ++i)
        EXPECT_DOUBLE_EQ(table[i].degrees, direction_degrees(px, py, table[i].x, table[i].y))
            << file << " point " << i;
    }
  }
  EXPECT_GE(tables, 4);
}

// The kind table drives the engine's and inspect's reads: every offset it
// names must lie inside its kind's record, after the common header, and no
// two variable records of a kind may overlap.
TEST(ElementKindTable, EveryRowStaysInsideItsRecord) {
  auto bytes = [](const RecordField& f) -> uint32_t {
    switch (f.shape) {
      case FieldShape::variable: return f.count * L::module_var::size;
      case FieldShape::real:
      case FieldShape::point:
      case FieldShape::real_pair: return 8;
      case FieldShape::font_face: return f.count;
      default: return 4;
    }
  };
  for (uint32_t type = 0; type <= L::element::type_sprite; ++type) {
    const ElementKindInfo* row = find_element_kind(type);
    ASSERT_NE(row, nullptr) << type;
    SCOPED_TRACE(row->name);
    EXPECT_EQ(row->type, type);
    EXPECT_STREQ(element_kind_name(row->kind), row->name);
    EXPECT_EQ(&element_kind(row->kind), row);
    const uint32_t smaller = std::min(row->size_610, row->size_800);
    auto inside = [&](uint32_t offset, uint32_t size, uint32_t record_size) {
      return offset >= L::element::size && offset + size <= record_size;
    };
    std::vector<uint32_t> vars;
    row->for_each_variable([&](uint32_t var) {
      EXPECT_TRUE(inside(var, L::module_var::size, smaller)) << var;
      vars.push_back(var);
    });
    std::sort(vars.begin(), vars.end());
    for (size_t i = 1; i < vars.size(); ++i) EXPECT_GE(vars[i] - vars[i - 1], L::module_var::size);
    std::vector<RecordField> fields(row->fields.begin(), row->fields.end());
    for (const ElementAxis& axis : row->axes) {
      for (uint32_t version : {610u, 800u})
        EXPECT_TRUE(inside(axis.callback(version), 4, row->size(version))) << axis.name;
      fields.insert(fields.end(), axis.fields.begin(), axis.fields.end());
    }
    for (const RecordField& f : fields)
      EXPECT_TRUE(inside(f.offset, bytes(f), f.only_800 ? row->size_800 : smaller)) << f.name;
    if (row->second_picture == SecondPicture::counted) {
      EXPECT_TRUE(inside(row->picture_count, 4, smaller));
    }
  }
  EXPECT_EQ(find_element_kind(L::element::type_sprite + 1), nullptr);
}

}  // namespace
}  // namespace gh
