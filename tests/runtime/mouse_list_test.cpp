// The mouse list grammar and the hit rule, on lists written as records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/runtime/mouse_areas.h"

namespace gh {
namespace {

RawMouseRect parent(int x, int y, int w, int h, uint32_t help = 0) {
  return {1, x, y, w, h, -1, help, 0, 0, 0};
}
RawMouseRect child(int x, int y, int w, int h, uint32_t event, int cursor = 1) {
  return {2, x, y, w, h, cursor, 0, mouse_left_click, event, 0};
}
RawMouseRect end_group() { return {3, 0, 0, 0, 0, -1, 0, 0, 0, 0}; }
RawMouseRect list_end() { return {0, 0, 0, 0, 0, -1, 0, 0, 0, 0}; }

std::vector<MouseArea> parse(const std::vector<RawMouseRect>& records) {
  return parse_mouse_list(
      [&](int i) {
        // Past the given records the list reads as more children: a list
        // without an end runs into the record limit.
        return i < int(records.size()) ? records[i] : child(0, 0, 1, 1, 0);
      },
      300, 200);
}

TEST(MouseList, BrokenListsAreRefusedWithTheRecordNamed) {
  struct Case {
    const char* name;
    std::vector<RawMouseRect> records;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"child before any parent", {child(0, 0, 1, 1, 1), list_end()}, "record 0: child outside"},
      {"end inside open group", {parent(0, 0, 0, 0), list_end()}, "record 1: end of list inside"},
      {"stray end of group", {parent(0, 0, 0, 0), end_group(), end_group(), list_end()},
       "record 2: end of group without"},
      {"empty list", {list_end()}, "record 0: list has no group"},
      {"second outermost group",
       {parent(0, 0, 0, 0), end_group(), parent(0, 0, 0, 0), end_group(), list_end()},
       "record 2: record after the outermost group"},
      {"unknown type", {parent(0, 0, 0, 0), {7, 0, 0, 0, 0, -1, 0, 0, 0, 0}}, "unknown record type 7"},
      {"negative size", {parent(0, 0, 0, 0), child(0, 0, -5, 5, 1)}, "record 1: negative size"},
      {"no end record", {parent(0, 0, 0, 0)}, "no end record within 512"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.records);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MouseListError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(MouseList, NestingDeeperThanTheLimitIsRefused) {
  std::vector<RawMouseRect> deep(max_mouse_nesting + 1, parent(0, 0, 10, 10));
  EXPECT_THROW(parse(deep), MouseListError);
}

TEST(MouseList, MinimalListGivesOnlyAHelpArea) {
  std::vector<MouseArea> areas = parse({parent(0, 0, 0, 0, 0xA60A), end_group(), list_end()});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_TRUE(areas[0].is_parent);
  EXPECT_EQ(areas[0].width, 300);  // the whole gauge
  EXPECT_EQ(areas[0].height, 200);
  std::optional<size_t> hit = hit_area(areas, 150, 100);
  ASSERT_TRUE(hit.has_value());
  EXPECT_TRUE(areas[*hit].is_parent);
  EXPECT_FALSE(hit_area(areas, 300, 100).has_value());  // right edge excluded
}

TEST(MouseList, HitRuleUsesTheInnermostParentAndHalfOpenChildren) {
  std::vector<MouseArea> areas = parse({
      parent(0, 0, 0, 0, 1),
      child(0, 0, 20, 20, 0x10),           // a child of the whole gauge
      parent(100, 50, 80, 40, 2),
      child(0, 0, 40, 40, 0x20, 2),        // left half
      child(40, 0, 40, 40, 0x21, 1),       // right half, touching
      end_group(),
      end_group(),
      list_end(),
  });
  struct Case { int x, y; uint32_t event; bool child; };
  for (const Case& c : std::vector<Case>{
           {5, 5, 0x10, true},
           {100, 50, 0x20, true},    // top-left corner included
           {139, 89, 0x20, true},
           {140, 60, 0x21, true},    // the seam belongs to the right child only
           {179, 60, 0x21, true},
           {180, 60, 0, false},      // right edge excluded: whole-gauge parent
           {150, 90, 0, false},      // bottom edge excluded
           {5, 60, 0, false}}) {     // inside the gauge, in no child
    std::optional<size_t> hit = hit_area(areas, c.x, c.y);
    ASSERT_TRUE(hit.has_value()) << c.x << "," << c.y;
    EXPECT_EQ(!areas[*hit].is_parent, c.child) << c.x << "," << c.y;
    EXPECT_EQ(areas[*hit].event_id, c.event) << c.x << "," << c.y;
  }
  EXPECT_FALSE(hit_area(areas, -1, 10).has_value());
}

}  // namespace
}  // namespace gh
