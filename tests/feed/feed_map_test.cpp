// The map language: what a map may say and the one line a bad one gets;
// the shipped FlightGear map: every catalogue variable either driven or
// said to be left alone, each conversion to the catalogue's unit, and the
// protocol file that sends its columns.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "host/feed/feed.h"
#include "host/feed/feed_map.h"
#include "host/runtime/host_variables.h"
#include "tests/support/gaugehost_runs.h"

namespace gh::feed {
namespace {

// Tests the map language and the shipped FlightGear map. parse_feed_map turns map text into
// several parts: a separator, columns with optional property and format, the time column, rules
// keyed by catalogue number, and unfed variables. MapEvaluator then computes each rule from column
// values. A bad map throws MapError with a one-line "file:line:" message. The shipped map is
// checked in three ways: every catalogue variable is covered, values are fed through a real Feed
// reading a headered file, and the generated protocol XML and the gaugehost commands are compared
// against it.
TEST(FeedMap, ReadsColumnsTimeConstantsRulesAndUnfedVariables) {
  const FeedMap map = parse_feed_map(
      "# a comment\n"
      "separator ;\n"
      "column t  /sim/time/elapsed-sec %.3f\n"
      "column kt                      # no property: a map for files only\n"
      "time t\n"
      "const k = 2.5\n"
      "indicated_airspeed = clamp(kt * k, 0, 400)   # by name\n"
      "116 = kt\n"
      "unfed maximum_speed  no such property\n",
      "test.map");
  EXPECT_EQ(map.separator, ';');
  ASSERT_EQ(map.columns.size(), 2u);
  EXPECT_EQ(map.columns[0].property, "/sim/time/elapsed-sec");
  EXPECT_EQ(map.columns[0].format, "%.3f");
  // Everything after '#' is a comment, so column kt has no property. The parser still accepts such
  // a map; only protocol generation refuses it.
  EXPECT_EQ(map.columns[1].property, "");
  // time_column is an index in declaration order: t is the first column, so it is 0.
  EXPECT_EQ(map.time_column, 0);
  ASSERT_EQ(map.rules.size(), 2u);
  // A rule may name its variable as in the catalogue; indicated_airspeed resolves to number 61.
  // Its columns hold only the column indices the expression reads: kt is index 1, and the constant
  // k is not a column.
  EXPECT_EQ(map.rules[0].variable, 61u);
  EXPECT_EQ(map.rules[0].columns, std::vector<size_t>{1});
  EXPECT_EQ(map.rules[1].variable, 116u);
  ASSERT_EQ(map.unfed.size(), 1u);
  // maximum_speed resolves to 63, and the reason is the rest of the line with its inner spaces
  // kept.
  EXPECT_EQ(map.unfed[0].variable, 63u);
  EXPECT_EQ(map.unfed[0].reason, "no such property");
  MapEvaluator e(map);
  // values() is indexed by column, so this sets kt. The expression gives 100 * 2.5 = 250, inside
  // the clamp.
  e.values()[1] = 100;
  EXPECT_DOUBLE_EQ(e.evaluate(0), 250);
  e.values()[1] = 1000;
  // 1000 * 2.5 = 2500, which the clamp holds at 400.
  EXPECT_DOUBLE_EQ(e.evaluate(0), 400);
  // Rule 1 (116 = kt) has no clamp, so it passes 1000 through.
  EXPECT_DOUBLE_EQ(e.evaluate(1), 1000);
}

TEST(FeedMap, RefusesABadMapWithItsLine) {
  const std::string head = "column a\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {head + "airspeedd = a\n", "test.map:2: unknown host variable 'airspeedd'"},
      {head + "61 = a +\n", "test.map:2: bad expression"},
      {head + "61 = b\n", "test.map:2: 'b' is neither a column nor a constant"},
      {head + "61 = a\n61 = a\n", "test.map:3: variable 61 is named twice"},
      {head + "61 = a\nunfed indicated_airspeed why\n", "test.map:3: variable indicated_airspeed is named twice"},
      {head + "column a\n61 = a\n", "test.map:2: column a is named twice"},
      {"column 1a\n61 = 1\n", "test.map:1: '1a' is not a column name"},
      {head + "time b\n61 = a\n", "test.map:2: time names no column: b"},
      {head + "const c = x\n61 = a\n", "test.map:2: constant c needs a number"},
      {head + "separator #\n61 = a\n", "test.map:2: expected: separator"},
      {head + "61 == a\n", "test.map:2: expected VARIABLE = EXPRESSION"},
      {head + "something\n", "test.map:2: expected VARIABLE = EXPRESSION"},
      {head + "unfed 61\n", "test.map:2: expected: unfed VARIABLE REASON"},
      {head + "61 =\n", "test.map:2: no expression after ="},
      {head + "61 = " + std::string(1001, '1') + "\n", "test.map:2: expression too long"},
      {head, "test.map: the map drives no variable"},
      {head + "0 = a\n", "test.map:2: unknown host variable '0'"},
      {head + "column y /p 2f\n61 = a\n", "test.map:2: format '2f' has no %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    try {
      parse_feed_map(c.text, "test.map");
      ADD_FAILURE() << "accepted";
    } catch (const MapError& e) {
      // rfind(message, 0) == 0 means what() starts with the message; text may follow it.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      // The whole error must fit on one line.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

TEST(FlightGearMap, EveryCatalogueVariableIsDrivenOrSaidToBeLeftAlone) {
  const FeedMap& map = flightgear_map();
  std::set<uint32_t> named;
  // Rules and unfed entries share one set; naming a variable in both is already refused by the
  // parser.
  for (const MapRule& r : map.rules) named.insert(r.variable);
  for (const UnfedVariable& u : map.unfed) {
    EXPECT_FALSE(u.reason.empty());
    named.insert(u.variable);
  }
  for (const HostVariable& v : host_variables())
    EXPECT_TRUE(named.count(v.number)) << v.name << " is neither driven nor listed as unfed";
  // Every column is used by a rule or is the time, and has a property.
  std::set<size_t> used = {size_t(map.time_column)};
  for (const MapRule& r : map.rules) used.insert(r.columns.begin(), r.columns.end());
  for (size_t c = 0; c < map.columns.size(); ++c) {
    EXPECT_TRUE(used.count(c)) << map.columns[c].name << " is sent but not used";
    // A column without a property could not appear in the protocol; flightgear-protocol refuses
    // such a map.
    EXPECT_FALSE(map.columns[c].property.empty()) << map.columns[c].name;
  }
}

// The shipped map's value of each variable for one line of columns, through
// a feed reading a file with a header (columns not named are 0).
std::map<uint32_t, double> fed(const std::map<std::string, double>& columns) {
  // Writes a "#"-prefixed header and one data line in the shipped map's column order.
  // std::to_string gives six decimals, so 123.5 is written as 123.500000.
  const std::filesystem::path file = gauge_test::scratch_dir() / "one_line.csv";
  {
    std::ofstream out(file);
    std::string header = "#", line;
    for (const MapColumn& c : flightgear_map().columns) {
      // header starts as "#", length 1, so a comma goes in only before the second and later names.
      header += (header.size() > 1 ? "," : "") + c.name;
      const auto it = columns.find(c.name);
      line += (line.empty() ? "" : ",") + std::to_string(it == columns.end() ? 0.0 : it->second);
    }
    out << header << "\n" << line << "\n";
  }
  Feed feed(parse_feed_spec(file.string()), flightgear_map());
  HostEnvironment env;
  // One pump must read the single line without counting it bad; env then holds every driven
  // variable.
  feed.pump(0, env);
  EXPECT_EQ(feed.status().bad, 0u) << feed.status().last_bad_reason;
  return env.vars();
}

TEST(FlightGearMap, ConvertsEachColumnToTheCataloguesUnit) {
  // Worked conversions. Mach is scaled by 20480, so 0.5 gives 10240. Heading wraps into 0 to 360:
  // 370 gives 10 and -10 gives 350. Nav deviation is scaled by 80. Glideslope is scaled by -100,
  // and -2 would give 200 but is expected at 120. Turn rate is scaled by 546, and -2.5 gives
  // -1365, held at -900.
  const struct {
    std::map<std::string, double> columns;
    // Tanks divide pounds by 6. EPR 1.5 * 10240 = 15360. Flap 0.5 * 16383 = 8191.5. Elevator trim
    // flips sign: -1 gives 16384. 43600 s is 12 h plus 400 s, which is 6 min 40 s.
    const char* variable;
    double expected;
  } cases[] = {
      {{{"ias_kt", 123.5}}, "indicated_airspeed", 123.5},
      {{{"ias_kt", -3}}, "indicated_airspeed", 0},
      {{{"mach_ind", 0.5}}, "mach", 10240},            // 20480 = Mach 1
      {{{"spd_bug", 140}}, "speed_bug", 140},
      {{{"hdg_mag", 370}}, "heading", 10},
      {{{"hdg_mag", -10}}, "heading", 350},
      {{{"hdg_bug", 720}}, "heading_bug", 0},
      {{{"nav1_obs", 284}}, "selected_course", 284},
      {{{"nav1_hdefl_norm", 1}}, "nav_deviation", 80},        // full scale: the outer dot
      {{{"nav1_hdefl_norm", -0.5}}, "nav_deviation", -40},
      {{{"nav1_gs_norm", 1}}, "glideslope_deviation", -100},  // needle up: pointer up
      {{{"nav1_gs_norm", -2}}, "glideslope_deviation", 120},
      {{{"nav1_to", 1}}, "nav_to_from", 1},
      {{{"nav1_from", 1}}, "nav_to_from", 2},
      {{}, "nav_to_from", 0},
      {{{"nav1_inrange", 1}}, "nav_signal", 1},
      {{{"nav1_has_gs", 1}, {"nav1_gs_inrange", 1}}, "glideslope_signal", 1},
      {{{"nav1_has_gs", 1}}, "glideslope_signal", 0},
      {{{"turn_rate", 1}}, "turn_rate", 546},                 // standard rate
      {{{"turn_rate", -2.5}}, "turn_rate", -900},
      {{{"slip", 0.25}}, "slip", 25},
      {{{"tc_spin", 1}}, "turn_coordinator_power", 1},
      {{{"tc_spin", 0.1}}, "turn_coordinator_power", 0},
      {{{"stall_warn", 0.01}}, "stall_warning", 1},
      {{}, "stall_warning", 0},
      {{{"eng0_n2", 100}}, "engine1_rpm", 16384},             // 16384 = 100 %
      {{{"eng0_epr", 1.5}}, "engine1_epr", 15360},            // 10240 = 1.0
      {{{"eng0_ff_pph", 3150}}, "engine1_fuel_flow", 3150},
      {{{"eng1_n1", 50}}, "engine2_rpm", 8192},
      {{{"eng1_egt_degf", 1652}}, "engine2_egt", 15240},      // 900 C
      {{{"reverser_cmd", 1}}, "reverse_thrust", -1},
      {{}, "reverse_thrust", 0},
      {{{"tank0_lbs", 60}}, "fuel_left_quantity", 10},         // avgas 6 lb a gallon
      {{{"tank1_lbs", 30}}, "fuel_right_quantity", 5},
      {{{"tank2_lbs", 6}}, "fuel_center_quantity", 1},
      {{{"tank0_cap_gal", 28}}, "fuel_left_capacity", 28},
      {{{"elev_trim", -1}}, "elevator_trim", 16384},           // full nose up
      {{{"elev_trim", 0.5}}, "elevator_trim", -8192},
      {{{"spdbrk_lever", 1}}, "speedbrake_lever", 16384},
      {{{"flap_lever", 0.5}}, "flap_lever", 8191.5},
      {{{"flap_pos_norm", 1}}, "flap_position", 16383},
      {{{"local_day_s", 43600}}, "clock_hours", 12},            // 12:06:40
      {{{"local_day_s", 43600}}, "clock_minutes", 6},
      {{{"local_day_s", 43600}}, "clock_seconds", 40},
  };
  for (const auto& c : cases) {
    // Variables are looked up by catalogue name. Each case writes and feeds its own one-line file,
    // so columns not listed are 0.
    const HostVariable* v = find_host_variable(std::string_view(c.variable));
    ASSERT_NE(v, nullptr) << c.variable;
    const auto vars = fed(c.columns);
    SCOPED_TRACE(c.variable);
    // The variable must have been written at all before its value is compared.
    ASSERT_TRUE(vars.count(v->number));
    EXPECT_NEAR(vars.at(v->number), c.expected, 1e-6);
  }
}

TEST(FlightGearMap, ItsProtocolSendsExactlyItsColumnsInOrder) {
  const FeedMap& map = flightgear_map();
  const std::string xml = flightgear_protocol(map);
  // The regex needs name, type, format and node in that order inside each chunk. A chunk laid out
  // otherwise would not match, and the count check after the loop would fail.
  const std::regex chunk(R"(<chunk>\s*<name>([^<]*)</name>\s*<type>([^<]*)</type>\s*<format>([^<]*)</format>\s*<node>([^<]*)</node>\s*</chunk>)");
  size_t i = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), chunk); it != std::sregex_iterator(); ++it, ++i) {
    // This stops before indexing past the columns when the XML has extra chunks.
    ASSERT_LT(i, map.columns.size());
    EXPECT_EQ((*it)[1], map.columns[i].name);
    EXPECT_EQ((*it)[3], map.columns[i].format);
    EXPECT_EQ((*it)[4], map.columns[i].property);
    // The type is int exactly when the printf format ends in 'd', and float otherwise.
    EXPECT_EQ((*it)[2], map.columns[i].format.back() == 'd' ? "int" : "float");
  }
  EXPECT_EQ(i, map.columns.size());
  EXPECT_NE(xml.find("<var_separator>,</var_separator>"), std::string::npos);
  EXPECT_NE(xml.find("<line_separator>newline</line_separator>"), std::string::npos);
  // Its preamble is a header naming the columns, as a recording's first line.
  std::string header = "#";
  for (const MapColumn& c : map.columns) header += (header.size() > 1 ? "," : "") + c.name;
  // "\\n" is a backslash followed by n, so the XML must hold those two characters rather than a
  // newline.
  EXPECT_NE(xml.find("<preamble>" + header + "\\n</preamble>"), std::string::npos);
  // The command prints the same file; a map without properties is refused.
  const auto o = gauge_test::run_gaugehost("feed flightgear-protocol");
  EXPECT_EQ(o.exit_code, 0);
  // The command's output must equal the library's protocol text byte for byte.
  EXPECT_EQ(o.out, xml);
  const std::filesystem::path bare = gauge_test::scratch_dir() / "bare.map";
  // The parser accepts this map, but its column has no property, so protocol generation must fail
  // and name the column.
  std::ofstream(bare) << "column a\n61 = a\n";
  const auto refused = gauge_test::run_gaugehost("feed flightgear-protocol --map " + bare.string());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("column a has no property"), std::string::npos) << refused.err;
  const auto map_text = gauge_test::run_gaugehost("feed flightgear-map");
  // flightgear-map prints the same text the shipped map is parsed from.
  EXPECT_EQ(map_text.out, flightgear_map_text());
}

}  // namespace
}  // namespace gh::feed
