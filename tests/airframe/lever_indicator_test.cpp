// The two lever indicators (header version 800): the header and records in
// their version-800 form (checked for what they must hold: the host's lever
// catalogue, the module's bitmaps, a knob that stays on its backdrop),
// routines that find the root through Linkage, the pass-through slider
// callbacks, the lever positions, and a gauge callback that changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <variant>

#include "host/runtime/host_variables.h"
#include "tests/support/running_gauge.h"

namespace airframe_test {
namespace {

using namespace gauge_test;

struct Lever {
  std::string_view file;
  uint32_t var;         // host variable of the lever position
  int column;           // the slider's x position
  double y_scale;       // pixels per unit, as the record must hold it
  struct Row {
    double position, top_row;
  };
  std::vector<Row> rows;  // lever positions and the knob's top row
};

const Lever kLevers[] = {
    {flaps_file, 328, 2, 0.0132454373435879,
     {{0, 2}, {16383, 219}, {8191.5, 110.5}, {-151, 0}, {8455, 114}, {20000, 266.91}}},
    {speedbrake_file, 325, 3, 98.0 / 16384.0,
     {{0, 2}, {8192, 51}, {16384, 100}, {16383, 99.99}, {-334.4, 0}, {7523.27, 47}}},
};

void PrintTo(const Lever& p, std::ostream* os) { *os << p.file; }

constexpr uint32_t kHeaderFieldsEnd = 196;
constexpr uint32_t kGaugeCallbackServices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8,
                                               9, 10, 11, 12, 13, 0xFFFFFFFF};

class LeverIndicator : public testing::TestWithParam<Lever> {
 protected:
  RunningGauge g{GetParam().file, Stage::loaded};
  uint32_t backdrop() const { return g.chain().at(0); }
  uint32_t knob() const { return g.chain().at(1); }
  uint32_t header_u32(uint32_t offset) const { return g.u32(g.header() + offset); }
  const gh::PlacedState& knob_state() const {
    return std::get<gh::PlacedState>(g.gauge->elements().at(1).detail);
  }
};

TEST_P(LeverIndicator, HeaderIsTheVersion800Form) {
  namespace h = layout::gauge_header;
  EXPECT_EQ(header_u32(h::header_version), 800u);
  for (uint32_t offset = h::host_fields; offset < h::mouse_rects; offset += 4)
    EXPECT_EQ(header_u32(offset), 0u) << "offset " << offset;
  for (uint32_t offset = h::host_fields_800; offset < kHeaderFieldsEnd; offset += 4)
    EXPECT_EQ(header_u32(offset), 0u) << "offset " << offset;
  EXPECT_NE(header_u32(h::gauge_callback), 0u);

  // The minimal mouse list: whole-gauge parent, end of group, end of list.
  const uint32_t list = header_u32(h::mouse_rects);
  namespace m = layout::mouse_rect;
  const uint32_t types[] = {m::type_parent, m::type_end_group, m::type_end};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t rect = list + i * m::size;
    EXPECT_EQ(g.u32(rect + m::rect_type), types[i]);
    EXPECT_EQ(g.i32(rect + m::cursor), -1);
    for (uint32_t offset : {m::x, m::y, m::width, m::height, m::help_id,
                            m::mouse_flags, m::event_id, m::mouse_function})
      EXPECT_EQ(g.u32(rect + offset), 0u) << "record " << i << " offset " << offset;
  }
}

TEST_P(LeverIndicator, RecordsAreTheVersion800Forms) {
  ASSERT_EQ(g.chain().size(), 2u);
  namespace e = layout::element;
  namespace s = layout::slider;
  EXPECT_EQ(g.u32(backdrop() + e::element_type), e::type_static);
  EXPECT_EQ(g.u32(knob() + e::element_type), e::type_slider);
  for (uint32_t element : {backdrop(), knob()}) {
    EXPECT_EQ(g.u32(element + e::draw_flags), layout::draw_flag::version_800);
    EXPECT_EQ(g.u32(element + e::gauge_header), g.header());
    // A failure list of its own holding only the end record.
    const uint32_t failures = g.u32(element + e::failure_list);
    ASSERT_NE(failures, 0u);
    EXPECT_EQ(g.u32(failures + layout::failure_record::failure_key), 0u);
    EXPECT_EQ(g.u32(failures + layout::failure_record::failure_action),
              layout::failure_action::list_end);
  }
  EXPECT_NE(g.u32(backdrop() + e::failure_list), g.u32(knob() + e::failure_list));
  // The version-800 static record's host words are still zero before install.
  for (uint32_t offset = e::size; offset < layout::static_element::size_800; offset += 4)
    EXPECT_EQ(g.u32(backdrop() + offset), 0u) << "static offset " << offset;

  // No horizontal axis; the vertical one reads a lever the host knows this
  // gauge reads, and both pass through the element callbacks.
  EXPECT_EQ(g.u32(knob() + s::x_var), 0u);
  EXPECT_EQ(g.f64(knob() + s::x_scale), 0.0);
  EXPECT_EQ(g.u32(knob() + s::x_callback), 0u);
  EXPECT_EQ(g.u32(knob() + s::y_callback), 0u);
  EXPECT_NE(g.u32(knob() + s::x_element_callback), 0u);
  EXPECT_NE(g.u32(knob() + s::y_element_callback), 0u);
  const gh::HostVariable* lever = gh::find_host_variable(g.u32(knob() + s::y_var));
  ASSERT_NE(lever, nullptr) << "the lever is not in the host's catalogue";
  const std::string reader(GetParam().file.substr(0, GetParam().file.rfind(".gau")));
  EXPECT_NE(std::find(lever->read_by.begin(), lever->read_by.end(), reader),
            lever->read_by.end());
  for (uint32_t offset = s::y_element_callback + 4; offset < s::size_800; offset += 4)
    EXPECT_EQ(g.u32(knob() + offset), 0u) << "slider offset " << offset;
}

// The backdrop is the gauge: its picture sizes the gauge, and the knob moves
// down it over the lever's whole range (the host catalogue's) without
// leaving it. Both pictures are the module's two bitmaps.
TEST_P(LeverIndicator, KnobTravelsOverTheBackdrop) {
  namespace e = layout::element;
  namespace s = layout::slider;
  const ModuleFacts& facts = module_facts(GetParam().file);
  const auto bitmap = [&](uint32_t element) -> const BitmapFacts* {
    for (const BitmapFacts& b : facts.bitmaps)
      if (b.id == g.u32(element + e::resource_id)) return &b;
    return nullptr;
  };
  const BitmapFacts* back = bitmap(backdrop());
  const BitmapFacts* knob_picture = bitmap(knob());
  ASSERT_NE(back, nullptr);
  ASSERT_NE(knob_picture, nullptr);
  EXPECT_EQ(facts.bitmaps.size(), 2u);
  EXPECT_NE(back, knob_picture);
  EXPECT_EQ(g.i32(backdrop() + e::position), 0);
  EXPECT_EQ(g.i32(backdrop() + e::position + 4), 0);

  const int column = g.i32(knob() + e::position), top = g.i32(knob() + e::position + 4);
  EXPECT_GE(column, 0);
  EXPECT_LT(column, back->width);
  EXPECT_GE(top, 0);
  const gh::HostVariable* lever = gh::find_host_variable(g.u32(knob() + s::y_var));
  ASSERT_NE(lever, nullptr);
  const double scale = g.f64(knob() + s::y_scale);
  EXPECT_GT(scale, 0.0);
  EXPECT_LE(top + scale * lever->max, back->height);

  ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
  EXPECT_EQ(g.gauge->info().background_width, back->width);
  EXPECT_EQ(g.gauge->info().background_height, back->height);
}

TEST(LeverScale, FlapScaleIsTheFifteenDigitDecimalNot217Over16383) {
  RunningGauge g(flaps_file, Stage::loaded);
  const double scale = g.f64(g.chain().at(1) + layout::slider::y_scale);
  EXPECT_EQ(scale, 0.0132454373435879);
  EXPECT_NE(scale, 217.0 / 16383.0);
}

TEST_P(LeverIndicator, InstallAndKillTouchOnlyTheElementList) {
  g.gauge->clear_service_calls();
  ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
  using S = std::vector<uint32_t>;
  EXPECT_EQ(g.slots_called(), (S{25}));
  EXPECT_FALSE(g.gauge->mouse_areas().empty());  // known from the header
  g.gauge->clear_service_calls();
  ASSERT_TRUE(g.gauge->kill());
  EXPECT_EQ(g.slots_called(), (S{31}));
}

// Every routine takes the root from Linkage's header afresh: pointing
// Linkage at a copy of the header whose element list holds the knob makes
// each routine pass the knob on, although the module's own header still
// names the backdrop.
TEST_P(LeverIndicator, RoutinesReachTheRootThroughLinkage) {
  ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
  gh::Machine& m = g.machine();
  namespace h = layout::gauge_header;
  std::vector<uint8_t> header(h::size_800);
  m.read(g.header(), header.data(), header.size());
  const uint32_t copy = m.alloc(h::size_800);
  m.write(copy, header.data(), header.size());
  const uint32_t knob_list = m.alloc(4);
  m.write_u32(knob_list, knob());
  m.write_u32(copy + h::element_list, knob_list);
  const uint32_t linkage_gauge = g.export_address("Linkage") + layout::linkage::gauges;
  m.write_u32(linkage_gauge, copy);

  const struct {
    uint32_t routine_field, slot;
  } routines[] = {{h::query_routine, 24},    {h::initialize_routine, 26},
                  {h::update_routine, 27},   {h::generate_routine, 28},
                  {h::draw_routine, 29}};
  for (const auto& r : routines) {
    g.gauge->clear_service_calls();
    const uint32_t routine = header_u32(r.routine_field);
    if (r.slot == 28)
      m.call(routine, {7}, "generate routine");
    else
      m.call(routine, {}, "routine");
    const auto& calls = g.gauge->service_calls();
    ASSERT_EQ(calls.size(), 1u) << "slot " << r.slot;
    EXPECT_EQ(calls[0].slot, r.slot);
    EXPECT_EQ(calls[0].args.at(0), knob()) << "slot " << r.slot;
    if (r.slot == 28) {
      EXPECT_EQ(calls[0].args.at(1), 7u);
    }
  }
  m.write_u32(linkage_gauge, g.header());
}

TEST_P(LeverIndicator, ElementCallbacksPassTheElementsOwnValues) {
  namespace s = layout::slider;
  gh::Machine& m = g.machine();
  const uint32_t x_cb = g.u32(knob() + s::x_element_callback);
  const uint32_t y_cb = g.u32(knob() + s::y_element_callback);
  for (double value : {0.0, 16383.0, -334.4, 1e6, -0.0}) {
    m.write_f64(knob() + s::y_var + layout::module_var::value, value);
    m.write_f64(knob() + s::x_var + layout::module_var::value, -value - 1);
    EXPECT_EQ(m.call_double(y_cb, {knob()}, "y callback"), value);
    EXPECT_EQ(m.call_double(x_cb, {knob()}, "x callback"), -value - 1);
  }
}

TEST_P(LeverIndicator, KnobTopRowFollowsTheLeverUnlimited) {
  const Lever& lever = GetParam();
  ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
  ASSERT_TRUE(g.gauge->initialize());
  for (const Lever::Row& row : lever.rows) {
    g.show(lever.var, row.position);
    EXPECT_EQ(knob_state().top_left.x, lever.column) << row.position;
    EXPECT_NEAR(knob_state().top_left.y, 2 + row.position * lever.y_scale, 1e-9);
    EXPECT_NEAR(knob_state().top_left.y, row.top_row, 0.01) << row.position;
  }
  // Host variable 0 on the horizontal axis never moves the knob sideways.
  g.env.set_var(0, 500);
  g.show(lever.var, 0);
  EXPECT_EQ(knob_state().top_left.x, lever.column);
}

TEST_P(LeverIndicator, GaugeCallbackChangesNothing) {
  ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
  g.show(GetParam().var, 4000);
  const uint32_t callback = header_u32(layout::gauge_header::gauge_callback);
  const std::vector<uint8_t> before = g.module_bytes();
  for (uint32_t service : kGaugeCallbackServices) {
    g.gauge->clear_service_calls();
    g.machine().call(callback, {g.header(), service, 0x1234}, "gauge callback");
    EXPECT_TRUE(g.gauge->service_calls().empty()) << "service " << service;
    EXPECT_TRUE(g.module_bytes() == before) << "service " << service;
  }
}

TEST_P(LeverIndicator, ClicksDoNothing) {
  ASSERT_TRUE(g.gauge->install()) << g.gauge->fault_message();
  for (auto [x, y] : {std::pair{0, 0}, {10, 10}, {40, 60}, {50, 99}}) {
    const gh::ClickResult r = g.gauge->click(x, y);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.event_sent, 0u);
    EXPECT_EQ(r.help_id, 0u);
    EXPECT_EQ(r.cursor, -1);
  }
  EXPECT_TRUE(g.env.key_events().empty());
}

INSTANTIATE_TEST_SUITE_P(Airframe, LeverIndicator, testing::ValuesIn(kLevers),
                         [](const auto& p) { return test_name(p.param.file); });

}  // namespace
}  // namespace airframe_test
