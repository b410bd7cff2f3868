// A damaged element tree or record list stops the element engine, the
// record listing of `inspect` and the test helpers at the same record, with
// the same words: all three read it through the runtime's one walker.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/record_layout.h"
#include "host/runtime/element_tree.h"
#include "host/runtime/record_description.h"
#include "tests/support/running_gauge.h"

namespace gh {
namespace {

namespace L = layout;
using gauge_test::RunningGauge;

// The clock: six elements, each the only child of the one before (static,
// static, string, three needles).
constexpr const char* module = "Orvane.Clock.gau";
constexpr size_t clock_elements = 6, first_needle = 3;

// A run of `words` copies of `value` in host memory the module can reach.
uint32_t filled_block(RunningGauge& g, uint32_t words, uint32_t value) {
  const uint32_t block = g.machine().alloc(words * 4);
  for (uint32_t i = 0; i < words; ++i) g.machine().write_u32(block + 4 * i, value);
  return block;
}

struct Damage {
  const char* name;
  std::function<void(RunningGauge&, const std::vector<uint32_t>& chain)> apply;
  const char* words;  // what every reader says about it
  // A damaged tree: how many elements are read before the walk stops. A
  // damaged record or list of one element: npos (the whole tree is read).
  size_t elements_before_stop;
};

const Damage damages[] = {
    {"an element that is its own grandparent",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       g.machine().write_u32(g.u32(c[2] + L::element::next_list), c[1]);
     },
     "occurs twice in the element tree", 3},
    {"an element of no kind",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       g.machine().write_u32(c[4] + L::element::element_type, 9);
     },
     "has unknown type 9", 4},
    {"a child list outside module memory",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       g.machine().write_u32(c[1] + L::element::next_list, 0xFFFFFF00u);
     },
     "next_list lies outside module memory", 2},
    {"a child list with no end",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       g.machine().write_u32(c[0] + L::element::next_list,
                             filled_block(g, max_children + 1, c[1]));
     },
     "next_list has no end", 1},
    {"a failure list with no end record",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       const uint32_t records = (max_failure_records + 1) * L::failure_record::size / 4;
       g.machine().write_u32(c[first_needle] + L::element::failure_list,
                             filled_block(g, records, 1));
     },
     "failure list has no end record", std::string::npos},
    {"a calibration table longer than the host takes",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       g.machine().write_u32(c[first_needle] + L::needle::calibration_count,
                             max_table_points + 1);
     },
     "calibration_count 257 out of range", std::string::npos},
    {"a calibration table outside module memory",
     [](RunningGauge& g, const std::vector<uint32_t>& c) {
       g.machine().write_u32(c[first_needle] + L::needle::calibration_count, 2);
       g.machine().write_u32(c[first_needle] + L::needle::calibration_table, 0xFFFFFF00u);
     },
     "calibration table lies outside module memory", std::string::npos},
};

const FieldValue* field(const RecordNode& node, const std::string& name) {
  for (const auto& [n, value] : node.fields)
    if (n == name) return &value;
  return nullptr;
}

std::string text_field(const RecordNode& node, const std::string& name) {
  const FieldValue* v = field(node, name);
  return v != nullptr ? std::get<std::string>(v->v) : std::string();
}

class DamagedRecords : public testing::TestWithParam<Damage> {};

TEST_P(DamagedRecords, EveryReaderStopsAtTheSameRecordWithTheSameWords) {
  const Damage& damage = GetParam();
  RunningGauge g(module, gauge_test::Stage::loaded);
  const std::vector<uint32_t> chain = g.chain();
  ASSERT_EQ(chain.size(), clock_elements);
  damage.apply(g, chain);
  const bool tree_damaged = damage.elements_before_stop != std::string::npos;

  // The engine stops the gauge, naming the damage.
  const bool ran = g.gauge->install() && g.gauge->initialize() && g.gauge->frame();
  ASSERT_FALSE(ran);
  EXPECT_NE(g.gauge->fault_message().find(damage.words), std::string::npos)
      << g.gauge->fault_message();

  // inspect's listing: the elements before the damage, then why it stops.
  const RecordNode records =
      describe_gauge(*g.gauge, [](const std::string& face) { return face; });
  const auto& listed = std::get<RecordList>(field(records, "elements")->v);
  const std::string stop = text_field(records, "elements_unreadable");
  if (tree_damaged) {
    ASSERT_EQ(listed.size(), damage.elements_before_stop);
    EXPECT_NE(stop.find(damage.words), std::string::npos) << stop;
  } else {
    ASSERT_EQ(listed.size(), clock_elements);
    EXPECT_EQ(stop, "");
    EXPECT_NE(text_field(listed[first_needle], "unreadable").find(damage.words),
              std::string::npos);
  }
  for (size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(std::get<Hex>(field(listed[i], "address")->v).value, chain[i]) << i;

  // The test helpers read the tree the same way.
  if (tree_damaged) {
    try {
      g.chain();
      ADD_FAILURE() << "the helpers' walk read a damaged tree";
    } catch (const EmuFault& fault) {
      EXPECT_NE(std::string(fault.what()).find(damage.words), std::string::npos) << fault.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clock, DamagedRecords, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (char c : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace gh
