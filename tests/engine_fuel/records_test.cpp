// The dials' records as the host reads them: header, element chain, needle
// and string fields, failure lists, mouse list and the service calls of
// install and kill.
#include <ostream>
#include <utility>

#include "running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

using Failures = std::vector<std::pair<uint32_t, uint32_t>>;

struct Element {
  uint32_t type;
  uint32_t resource;
  int x, y;            // position
  int offset_x, offset_y;
  uint32_t draw_flags;
  Failures failures;
  // Needles: variable, tip point, table size, turn limit.
  uint32_t var = 0;
  int tip_x = 0, tip_y = 0;
  int table_points = 0;
  int max_degrees_per_tick = 0;
};

struct Dial {
  std::string_view file;
  uint32_t help_id;
  std::vector<Element> chain;
  std::vector<uint32_t> install_vars;  // outside records bound at install
};

constexpr uint32_t static_type = layout::element::type_static;
constexpr uint32_t needle_type = layout::element::type_needle;
constexpr uint32_t string_type = layout::element::type_string;
constexpr uint32_t no_bitmap = layout::element::no_resource;

const Element base{static_type, 0x1000, 0, 0, 0, 0, 0x1, {}};
const Element face{static_type, 0x2000, 0, 0, 0, 0, 0x15, {}};

void PrintTo(const Dial& m, std::ostream* os) { *os << m.file; }

class DialRecords : public ::testing::TestWithParam<Dial> {
 protected:
  RunningGauge dial{GetParam().file};
};

TEST_P(DialRecords, MouseListIsSizedByTheRootPicture) {
  const gh::GaugeInfo& info = dial.gauge->info();
  // The mouse list's size is the root's picture: the base, or the face.
  EXPECT_EQ(info.background_width, 302);
  EXPECT_EQ(info.background_height, 302);
}

TEST_P(DialRecords, ElementChainIsAsListed) {
  namespace E = layout::element;
  namespace N = layout::needle;
  const std::vector<uint32_t> chain = dial.chain();
  ASSERT_EQ(chain.size(), GetParam().chain.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const uint32_t e = chain[i];
    const Element& want = GetParam().chain[i];
    EXPECT_EQ(dial.u32(e + E::element_type), want.type);
    EXPECT_EQ(dial.u32(e + E::resource_id), want.resource);
    EXPECT_EQ(dial.i32(e + E::position), want.x);
    EXPECT_EQ(dial.i32(e + E::position + 4), want.y);
    EXPECT_EQ(dial.i32(e + E::image_offset), want.offset_x);
    EXPECT_EQ(dial.i32(e + E::image_offset + 4), want.offset_y);
    EXPECT_EQ(dial.u32(e + E::draw_flags), want.draw_flags);
    EXPECT_EQ(dial.u32(e + E::gauge_header), dial.gauge->header_address());
    EXPECT_EQ(dial.u32(e + E::special_flags), 0u);
    EXPECT_EQ(dial.u32(e + E::reserved), 0u);

    Failures failures;
    if (uint32_t list = dial.u32(e + E::failure_list); list != 0)
      for (uint32_t f = list; dial.u32(f) != 0; f += layout::failure_record::size)
        failures.emplace_back(dial.u32(f), dial.u32(f + 4));
    EXPECT_EQ(failures, want.failures);

    if (want.type != needle_type) continue;
    EXPECT_EQ(dial.u32(e + N::source_var + layout::module_var::var_id), want.var);
    EXPECT_NE(dial.u32(e + N::value_callback), 0u);
    EXPECT_EQ(dial.i32(e + N::tip_point), want.tip_x);
    EXPECT_EQ(dial.i32(e + N::tip_point + 4), want.tip_y);
    EXPECT_EQ(dial.i32(e + N::calibration_count), want.table_points);
    EXPECT_EQ(dial.u32(e + N::calibration_table) != 0, want.table_points > 0);
    EXPECT_EQ(dial.i32(e + N::max_degrees_per_tick), want.max_degrees_per_tick);
    // Tables run in increasing value order.
    const auto table = dial.calibration_table(e);
    for (size_t p = 1; p < table.size(); ++p)
      EXPECT_LT(table[p - 1].value, table[p].value);
  }
}

TEST_P(DialRecords, MouseListIsOneWholeGaugeAreaWithTheHelpId) {
  const std::vector<gh::MouseArea> areas = dial.gauge->mouse_areas();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_TRUE(areas[0].is_parent);
  EXPECT_EQ(areas[0].help_id, GetParam().help_id);
  EXPECT_EQ(areas[0].cursor, -1);
  EXPECT_EQ(areas[0].event_id, 0u);
  EXPECT_EQ(areas[0].function, 0u);
}

TEST_P(DialRecords, InstallBindsInOrderAndKillUnregistersFirst) {
  namespace S = layout::slot;
  RunningGauge fresh{GetParam().file, Stage::loaded};
  ASSERT_TRUE(fresh.gauge->install()) << fresh.gauge->fault_message();
  std::vector<uint32_t> bound;
  for (const gh::ServiceCall& call : fresh.gauge->service_calls())
    if (call.slot == S::initialize_var) bound.push_back(fresh.u32(call.args.at(0)));
  std::vector<uint32_t> expected{S::element_list_install};
  expected.insert(expected.end(), GetParam().install_vars.size(), S::initialize_var);
  expected.insert(expected.end(), {S::mouse_list_install, S::mouse_list_register});
  EXPECT_EQ(fresh.slots_called(), expected);
  EXPECT_EQ(bound, GetParam().install_vars);

  fresh.gauge->clear_service_calls();
  ASSERT_TRUE(fresh.gauge->kill()) << fresh.gauge->fault_message();
  EXPECT_EQ(fresh.slots_called(),
            (std::vector<uint32_t>{S::mouse_list_unregister, S::element_list_kill}));
}

TEST(ReadoutRecords, UseTheDialStyle) {
  struct Readout {
    std::string_view file;
    size_t index;
    std::vector<uint32_t> vars;
    double x, y;
    int width, height;
    uint32_t foreground;
  };
  for (const Readout& r :
       {Readout{fuel_flow_file, 3, {304, 292, 294}, 101, 146, 105, 36, 0xEBEBEB},
        Readout{total_fuel_file, 2, {0, 0, 0}, 82, 147, 128, 40, 0xFFFFFF}}) {
    SCOPED_TRACE(r.file);
    RunningGauge dial{r.file};
    const auto& s = std::get<gh::StringState>(dial.plotted(r.index).detail);
    EXPECT_EQ(s.box_top_left.x, r.x);
    EXPECT_EQ(s.box_top_left.y, r.y);
    EXPECT_EQ(s.box_width, r.width);
    EXPECT_EQ(s.box_height, r.height);
    EXPECT_EQ(s.foreground_colour, r.foreground);
    EXPECT_EQ(s.background_colour, 0u);
    EXPECT_EQ(s.highlight_colour, 0x5C5C5Cu);
    EXPECT_EQ(s.font_face, "ms serif");
    EXPECT_EQ(s.font_weight, 400);
    EXPECT_EQ(s.font_charset, 1);
    EXPECT_EQ(s.text_format, 0x25u);
    EXPECT_EQ(s.char_count, 5);
    const uint32_t e = dial.element(r.index);
    namespace T = layout::string_element;
    EXPECT_EQ(dial.u32(e + T::highlight_list), 0u);
    for (size_t v = 0; v < 3; ++v)
      EXPECT_EQ(dial.u32(e + T::source_vars + v * layout::module_var::size), r.vars[v]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dials, DialRecords,
    ::testing::Values(
        Dial{n1_file, 0xA410,
             {base, face,
              {needle_type, 0x3000, 148, 151, 14, 7, 0x7, {}, 136, 94, 7, 12, 8},
              {needle_type, 0x4000, 99, 107, 14, 4, 0x7, {}, 136, 31, 5, 0, 0}},
             {}},
        Dial{n2_file, 0xA412,
             {base, face,
              {needle_type, 0x4000, 151, 151, 23, 23, 0x7, {}, 170, 123, 24, 4, 6},
              {needle_type, 0x3000, 98, 105, 14, 4, 0x7, {}, 170, 31, 5, 0, 0}},
             {}},
        Dial{egt_file, 0xA411,
             {base, face,
              {needle_type, 0x3000, 149, 151, 22, 12, 0x7, {{1, 2}, {2, 2}}, 179,
               120, 12, 9, 1}},
             {}},
        Dial{pressure_ratio_file, 0,
             {face,
              {needle_type, 0x3000, 151, 151, 6, 8, 0x7, {{1, 2}, {2, 2}}, 142,
               111, 8, 11, 3}},
             {}},
        Dial{fuel_flow_file, 0xA413,
             {base, face,
              {needle_type, 0x3000, 151, 151, -80, 12, 0x7, {{1, 2}, {10, 1}},
               138, -100, 12, 13, 10},
              {string_type, no_bitmap, 101, 146, 0, 0, 0x6, {}}},
             {}},
        Dial{left_tank_file, 0xA604,
             {base, face,
              {needle_type, 0x3000, 151, 151, 14, 11, 0x7, {{1, 2}, {10, 1}},
               304, 136, 11, 6, 6}},
             {292, 294, 296}},
        Dial{total_fuel_file, 0,
             {base, face,
              {string_type, no_bitmap, 82, 147, 0, 0, 0x4, {{1, 2}}}},
             {304, 303, 305}}),
    [](const auto& info) { return test_name(info.param.file); });

}  // namespace
}  // namespace engine_fuel_test
