// The catalogue of named host variables against what the shipped modules
// really read when they run, and its lookups.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/support/module_catalogue.h"
#include "tests/support/module_files.h"
#include "host/runtime/gauge_instance.h"
#include "host/runtime/host_variables.h"

namespace gh {
namespace {

// The check runs both ways: a variable that a module reads but the catalogue omits fails, and so
// does a listed reader that never reads it or that names no built module.
TEST(HostVariables, ReadByListsExactlyTheModulesThatReadEachVariable) {
  // What each module reads through its records and its own lookups during
  // install, initialize and a few frames.
  std::map<std::string, std::set<uint32_t>> read;
  for (const std::string& file : gauge_test::built_module_files()) {
    HostEnvironment env;
    auto g = GaugeInstance::load(gauge_test::module_path(file), env);
    ASSERT_TRUE(g->install() && g->initialize()) << g->fault_message();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(g->frame()) << g->fault_message();
    // The key is the file name cut before ".gau", so "orvane_flaps.gau" becomes "orvane_flaps"; a
    // name without ".gau" makes rfind return npos, and substr then keeps the whole name.
    read[file.substr(0, file.rfind(".gau"))] = g->variables_read();
  }
  // Two files with the same base name would merge into one map entry and fail this size check.
  ASSERT_EQ(read.size(), gauge_test::module_catalogue().size());
  std::map<std::string, std::set<uint32_t>> listed;
  for (const HostVariable& v : host_variables())
    for (const std::string& module : v.read_by) listed[module].insert(v.number);
  for (const auto& [module, vars] : read) {
    // listed[module] creates an empty set for a module that no read_by mentions, so a module that
    // reads nothing passes only when it is listed nowhere.
    EXPECT_EQ(listed[module], vars) << module;
    for (uint32_t n : vars) EXPECT_NE(find_host_variable(n), nullptr) << module << " reads " << n;
  }
  for (const auto& [module, vars] : listed) EXPECT_TRUE(read.count(module)) << module;
}

TEST(HostVariables, NamesAreUniqueAndRangesUsable) {
  std::set<std::string> names;
  uint32_t previous = 0;
  for (const HostVariable& v : host_variables()) {
    // Each number must be strictly greater than the one before, starting from 0, so the list is
    // sorted, has no repeats and cannot hold number 0.
    EXPECT_GT(v.number, previous) << "sorted, no number twice";
    previous = v.number;
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    EXPECT_EQ(v.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
        << v.name;
    EXPECT_LT(v.min, v.max) << v.name;
    EXPECT_GT(v.step, 0) << v.name;
    // The step may not exceed the range's width: with min 0 and max 1, a step of 1 passes and a
    // step of 2 fails.
    EXPECT_LE(v.step, v.max - v.min) << v.name;
    EXPECT_FALSE(v.unit.empty() || v.meaning.empty()) << v.name;
  }
}

TEST(HostVariables, LookupByNumberAndName) {
  struct Case {
    const char* text;
    std::optional<uint32_t> number;
  } cases[] = {{"61", 61},           {"0x3D", 61},   {"indicated_airspeed", 61},
               {"engine2_egt", 179}, {"999", 999},   {"Indicated_Airspeed", {}},
               {"", {}},             {"61x", {}},    {"0x", {}},
               {"-1", {}},           {"4294967296", {}}};
  // Decimal, 0x-prefixed hex and the exact lowercase name all parse; a name in another case, an
  // empty string, trailing characters, a bare "0x", a minus sign and 4294967296 (one past the
  // uint32_t maximum) all give no value.
  for (const Case& c : cases) EXPECT_EQ(parse_host_variable(c.text), c.number) << c.text;
  ASSERT_NE(find_host_variable(116), nullptr);
  EXPECT_EQ(find_host_variable(116)->name, "speed_bug");
  EXPECT_EQ(find_host_variable("speed_bug"), find_host_variable(116));
  EXPECT_EQ(find_host_variable(2), nullptr);
  // A listed number is printed with its name in parentheses; an unlisted one is printed as the
  // bare number.
  EXPECT_EQ(describe_host_variable(61), "61 (indicated_airspeed)");
  EXPECT_EQ(describe_host_variable(2), "2");
}

}  // namespace
}  // namespace gh
