// The dials' records as the host reads them, checked for what they must
// satisfy rather than for the numbers their sources hold: every element
// points back at the header, leaves the host's words zero, draws a bitmap its
// module holds and ends its failure list; needles read a host variable the
// host knows this dial reads, stay on the gauge at any angle and hold their
// tables in increasing value order over the face; readouts sit on the gauge
// in the dial style. Then what the records make the host do: the mouse area,
// the service calls of install and kill, and the failures each dial answers
// to. Where the needles point is tested by running them (needle_motion_test).
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "host/runtime/host_variables.h"
#include "tests/support/running_gauge.h"

namespace engine_fuel_test {
namespace {

using namespace gauge_test;

// What a host failure does to one element of the chain.
struct FailureEffect {
  uint32_t key;
  size_t element;   // index in the chain and in the plot
  uint32_t action;  // layout::failure_action
};

struct Dial {
  std::string_view file;
  uint32_t help_id;
  std::vector<uint32_t> install_vars;  // outside records bound at install
  std::vector<FailureEffect> failures;
};

void PrintTo(const Dial& m, std::ostream* os) { *os << m.file; }

// Failure keys tried on every dial: beyond every key a dial names.
constexpr uint32_t kFailureKeys = 32;

const BitmapFacts* bitmap_facts(std::string_view file, uint32_t id) {
  for (const BitmapFacts& b : module_facts(file).bitmaps)
    if (b.id == id) return &b;
  return nullptr;
}

// The host variable record `var` names: listed in the host's catalogue with
// this module among its readers.
void expect_read_by(uint32_t var, std::string_view file) {
  const gh::HostVariable* known = gh::find_host_variable(var);
  ASSERT_NE(known, nullptr) << "variable " << var << " is not in the host's catalogue";
  const std::string reader(file.substr(0, file.rfind(".gau")));
  EXPECT_NE(std::find(known->read_by.begin(), known->read_by.end(), reader), known->read_by.end())
      << "the catalogue does not list " << reader << " as a reader of " << known->name;
}

class DialRecords : public ::testing::TestWithParam<Dial> {
 protected:
  RunningGauge dial{GetParam().file};
  uint32_t type(uint32_t e) const { return dial.u32(e + layout::element::element_type); }
  const BitmapFacts* picture(uint32_t e) const {
    return bitmap_facts(GetParam().file, dial.u32(e + layout::element::resource_id));
  }
  // The gauge's width and height: its root picture's.
  std::pair<int, int> size() const {
    const BitmapFacts* root = picture(dial.chain().at(0));
    return root ? std::pair{root->width, root->height} : std::pair{0, 0};
  }
};

TEST_P(DialRecords, GaugeIsTheSizeOfItsRootPictureAndSoIsEveryFace) {
  ASSERT_NE(picture(dial.chain().at(0)), nullptr);
  const auto [width, height] = size();
  // The mouse list's size is the root's picture.
  EXPECT_EQ(dial.gauge->info().background_width, width);
  EXPECT_EQ(dial.gauge->info().background_height, height);
  for (uint32_t e : dial.chain()) {
    if (type(e) != layout::element::type_static) continue;
    ASSERT_NE(picture(e), nullptr);
    EXPECT_EQ(picture(e)->width, width);
    EXPECT_EQ(picture(e)->height, height);
    EXPECT_EQ(dial.i32(e + layout::element::position), 0);
    EXPECT_EQ(dial.i32(e + layout::element::position + 4), 0);
  }
}

TEST_P(DialRecords, ElementsPointBackAtTheHeaderAndLeaveTheHostWordsZero) {
  namespace E = layout::element;
  RunningGauge loaded{GetParam().file, Stage::loaded};
  for (uint32_t e : loaded.chain()) {
    SCOPED_TRACE(testing::Message() << "element at 0x" << std::hex << e);
    EXPECT_EQ(loaded.u32(e + E::gauge_header), loaded.header());
    for (uint32_t word : {E::host_16, E::host_16 + 4, E::host_36, E::special_flags, E::reserved})
      EXPECT_EQ(loaded.u32(e + word), 0u) << "offset " << word;
    uint32_t host_begin = 0, host_end = 0;
    switch (loaded.u32(e + E::element_type)) {
      case E::type_static:
        host_begin = E::size, host_end = layout::static_element::size_610;
        break;
      case E::type_needle:
        host_begin = layout::needle::host_fields, host_end = layout::needle::size;
        break;
      case E::type_string:
        host_begin = layout::string_element::text_buffer, host_end = host_begin + 4;
        break;
      default:
        ADD_FAILURE() << "a dial holds statics, needles and readouts only";
    }
    for (uint32_t word = host_begin; word < host_end; word += 4)
      EXPECT_EQ(loaded.u32(e + word), 0u) << "offset " << word;
  }
}

TEST_P(DialRecords, ElementsDrawEveryBitmapOfTheModuleOnceWithKnownFlags) {
  namespace E = layout::element;
  namespace F = layout::draw_flag;
  constexpr uint32_t known = F::black_transparent | F::pass_2 | F::pass_4 | F::pass_10;
  std::vector<uint32_t> drawn;
  const std::vector<uint32_t> chain = dial.chain();
  for (size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const uint32_t e = chain[i];
    const uint32_t flags = dial.u32(e + E::draw_flags);
    EXPECT_EQ(flags & ~known, 0u) << "draw flags 0x" << std::hex << flags;
    if (type(e) == E::type_string) {
      EXPECT_EQ(dial.u32(e + E::resource_id), E::no_resource);
      continue;
    }
    EXPECT_NE(picture(e), nullptr) << "a bitmap the module does not hold";
    drawn.push_back(dial.u32(e + E::resource_id));
    // Every picture is black around what it shows; above the root that
    // black must let the pictures below show through.
    if (i > 0) {
      EXPECT_NE(flags & F::black_transparent, 0u);
    }
  }
  std::sort(drawn.begin(), drawn.end());
  std::vector<uint32_t> held;
  for (const BitmapFacts& b : module_facts(GetParam().file).bitmaps) held.push_back(b.id);
  EXPECT_EQ(drawn, held);
}

TEST_P(DialRecords, FailureListsEndAndNameEachKeyOnceWithAnAction) {
  namespace A = layout::failure_action;
  constexpr int most_records = 16;
  for (uint32_t e : dial.chain()) {
    SCOPED_TRACE(testing::Message() << "element at 0x" << std::hex << e);
    const uint32_t list = dial.u32(e + layout::element::failure_list);
    if (list == 0) continue;
    std::vector<uint32_t> keys;
    int records = 0;
    for (uint32_t f = list; records < most_records; f += layout::failure_record::size, ++records) {
      const uint32_t key = dial.u32(f + layout::failure_record::failure_key);
      const uint32_t action = dial.u32(f + layout::failure_record::failure_action);
      if (key == 0) {
        EXPECT_EQ(action, A::list_end);
        break;
      }
      EXPECT_TRUE(action == A::freeze || action == A::hide || action == A::flag)
          << "key " << key << " action " << action;
      EXPECT_LT(key, kFailureKeys);
      EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << "key " << key << " twice";
      keys.push_back(key);
    }
    EXPECT_LT(records, most_records) << "no end record";
  }
}

TEST_P(DialRecords, NeedlesReadTheirVariableAndStayOnTheGaugeAtAnyAngle) {
  namespace E = layout::element;
  namespace N = layout::needle;
  const auto [width, height] = size();
  for (uint32_t e : dial.chain()) {
    if (type(e) != E::type_needle) continue;
    SCOPED_TRACE(testing::Message() << "needle at 0x" << std::hex << e);
    expect_read_by(dial.u32(e + N::source_var + layout::module_var::var_id), GetParam().file);
    EXPECT_NE(dial.u32(e + N::value_callback), 0u);
    EXPECT_GE(dial.i32(e + N::max_degrees_per_tick), 0);

    // The picture turns about its pivot pixel (the image offset) placed on
    // the gauge's pivot (the position): its farthest corner stays on the
    // gauge.
    ASSERT_NE(picture(e), nullptr);
    const double pivot_x = dial.i32(e + E::position), pivot_y = dial.i32(e + E::position + 4);
    const double in_x = dial.i32(e + E::image_offset), in_y = dial.i32(e + E::image_offset + 4);
    double reach = 0;
    for (double x : {0, picture(e)->width})
      for (double y : {0, picture(e)->height})
        reach = std::max(reach, std::hypot(x - in_x, y - in_y));
    EXPECT_GE(pivot_x - reach, 0);
    EXPECT_GE(pivot_y - reach, 0);
    EXPECT_LE(pivot_x + reach, width);
    EXPECT_LE(pivot_y + reach, height);

    // A table, when there is one, runs in increasing value order over
    // pixels of the gauge.
    const int32_t count = dial.i32(e + N::calibration_count);
    EXPECT_GE(count, 0);
    EXPECT_EQ(dial.u32(e + N::calibration_table) != 0, count > 0);
    const auto table = dial.calibration_table(e);
    for (size_t p = 0; p < table.size(); ++p) {
      EXPECT_TRUE(table[p].x >= 0 && table[p].x < width && table[p].y >= 0 && table[p].y < height)
          << "point " << p << " at (" << table[p].x << ", " << table[p].y << ")";
      if (p > 0) {
        EXPECT_LT(table[p - 1].value, table[p].value) << "point " << p;
      }
    }
  }
}

// A readout in the dial style: light text in "ms serif" on black, one line
// of five characters centred in a box on the gauge; its own variable records
// are the host's (or unused, 0, when it reads records bound at install).
TEST_P(DialRecords, ReadoutsSitOnTheGaugeInTheDialStyle) {
  namespace E = layout::element;
  namespace T = layout::string_element;
  const auto [width, height] = size();
  const std::vector<uint32_t> chain = dial.chain();
  for (size_t i = 0; i < chain.size(); ++i) {
    const uint32_t e = chain[i];
    if (type(e) != E::type_string) continue;
    SCOPED_TRACE("element " + std::to_string(i));
    const auto& s = dial.detail<gh::StringState>(i);
    EXPECT_GE(s.box_top_left.x, 0);
    EXPECT_GE(s.box_top_left.y, 0);
    EXPECT_GT(s.box_width, 0);
    EXPECT_GT(s.box_height, 0);
    EXPECT_LE(s.box_top_left.x + s.box_width, width);
    EXPECT_LE(s.box_top_left.y + s.box_height, height);
    for (int shift : {0, 8, 16}) EXPECT_GE(s.foreground_colour >> shift & 0xFF, 0xC0u);
    EXPECT_EQ(s.background_colour, 0u);
    EXPECT_EQ(s.highlight_colour, 0x5C5C5Cu);
    EXPECT_EQ(s.font_face, "ms serif");
    EXPECT_EQ(s.font_weight, 400);
    EXPECT_EQ(s.font_charset, layout::text_format::default_charset);
    EXPECT_EQ(s.text_format, layout::text_format::centred_line);
    EXPECT_EQ(s.char_count, 5);
    EXPECT_EQ(dial.u32(e + T::highlight_list), 0u);
    EXPECT_NE(dial.u32(e + T::text_callback), 0u);
    for (uint32_t v = 0; v < 3; ++v)
      if (const uint32_t var = dial.u32(e + T::source_vars + v * layout::module_var::size))
        expect_read_by(var, GetParam().file);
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

// Every failure key in turn, alone: the elements the dial's table names are
// hidden, flagged or frozen; no other element is.
TEST_P(DialRecords, AnswersToItsFailuresOnly) {
  namespace A = layout::failure_action;
  for (uint32_t var : GetParam().install_vars) dial.set(var, 400);
  dial.frames();
  const std::vector<uint32_t> chain = dial.chain();
  for (uint32_t key = 1; key < kFailureKeys; ++key) {
    SCOPED_TRACE("failure key " + std::to_string(key));
    std::vector<uint32_t> action(chain.size(), A::list_end);
    for (const FailureEffect& f : GetParam().failures)
      if (f.key == key) action.at(f.element) = f.action;
    const std::vector<gh::ElementState> before = dial.gauge->elements();
    const bool freezes = std::count(action.begin(), action.end(), A::freeze) != 0;
    // A frozen needle keeps its angle while its variable goes to the top of
    // its range.
    if (freezes)
      for (size_t i = 0; i < chain.size(); ++i)
        if (action[i] == A::freeze) {
          const uint32_t var = dial.u32(chain[i] + layout::needle::source_var);
          dial.set(var, gh::find_host_variable(var)->max);
        }
    dial.env.set_failure(key, true);
    dial.frames();
    for (size_t i = 0; i < chain.size(); ++i) {
      SCOPED_TRACE("element " + std::to_string(i));
      EXPECT_EQ(dial.hidden(i), action[i] == A::hide);
      EXPECT_EQ(dial.plotted(i).failed, action[i] == A::flag);
      if (action[i] == A::freeze) {
        EXPECT_TRUE(dial.plotted(i) == before.at(i)) << "not frozen";
      }
    }
    dial.env.set_failure(key, false);
    if (!freezes) continue;
    // Repaired, the frozen needles move again.
    dial.frames();
    for (size_t i = 0; i < chain.size(); ++i)
      if (action[i] == A::freeze) {
        EXPECT_FALSE(dial.plotted(i) == before.at(i)) << "element " << i;
      }
  }
}

namespace A = layout::failure_action;

INSTANTIATE_TEST_SUITE_P(
    Dials, DialRecords,
    ::testing::Values(
        Dial{n1_file, 0xA410, {}, {}},
        Dial{n2_file, 0xA412, {}, {}},
        Dial{egt_file, 0xA411, {}, {{1, 2, A::hide}, {2, 2, A::hide}}},
        Dial{pressure_ratio_file, 0, {}, {{1, 1, A::hide}, {2, 1, A::hide}}},
        Dial{fuel_flow_file, 0xA413, {}, {{1, 2, A::hide}, {10, 2, A::freeze}}},
        Dial{left_tank_file, 0xA604, {292, 294, 296}, {{1, 2, A::hide}, {10, 2, A::freeze}}},
        Dial{total_fuel_file, 0, {304, 303, 305}, {{1, 2, A::hide}}}),
    [](const auto& info) { return test_name(info.param.file); });

}  // namespace
}  // namespace engine_fuel_test
