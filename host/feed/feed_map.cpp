/*
 * Parses a feed map's text line by line into a FeedMap, throwing MapError tagged with the source
 * and line number at the first problem. It then checks the map as a whole: constants must not
 * share a column's name, `time` must name a column, at least one rule must exist, and every rule's
 * expression must parse under muParser using only columns and constants. The sorted column indexes
 * each rule reads are recorded, so MapEvaluator binds just those slots. flightgear_protocol turns
 * a map's columns into a generic-protocol XML file. MapEvaluator keeps one parser per rule bound
 * to its own value array, so callers fill values() and then call evaluate(i) for each rule.
 */
#include "host/feed/feed_map.h"

#include <muParser.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "host/pe/file_check.h"
#include "host/runtime/host_variables.h"

namespace gh::feed {
namespace {

// Whitespace goes from both ends; an all-space string becomes empty.
std::string trim(std::string s) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && space(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && space(s[i])) ++i;
  return s.substr(i);
}

// Allows 1 to 64 characters, starting with a letter or underscore, then letters, digits or
// underscores: "alt_ft" passes, "2d" and "a-b" fail.
bool is_name(const std::string& s) {
  if (s.empty() || s.size() > 64 || !(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// The names the expressions may use besides columns and constants.
const std::set<std::string>& reserved_names() {
  // These are muParser's built-in constants, so a const line may not take these names.
  static const std::set<std::string> names = {"_pi", "_e"};
  return names;
}

// The lower bound is applied first, so when lo > hi the result is hi.
double clamp3(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }
double floor1(double x) { return std::floor(x); }
double ceil1(double x) { return std::ceil(x); }
// The remainder with the sign of the divisor: mod(-10, 360) is 350.
double mod2(double a, double b) {
  const double r = std::fmod(a, b);
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

// Both the whole-map check and every evaluator register these, so an expression that passes the
// check finds the same functions when it is run.
void add_functions(mu::Parser& p) {
  p.DefineFun("clamp", clamp3);
  p.DefineFun("floor", floor1);
  p.DefineFun("ceil", ceil1);
  p.DefineFun("mod", mod2);
}

// Reads up to `count` whitespace-separated words into `words` and returns the trimmed rest;
// "column alt /p %f x" with count 4 gives column, alt, /p, %f and rest "x", which the column line
// then rejects.
std::string words_after(const std::string& line, size_t count, std::vector<std::string>& words) {
  std::istringstream in(line);
  std::string w;
  for (size_t i = 0; i < count && in >> w; ++i) words.push_back(w);
  std::string rest;
  std::getline(in, rest);
  return trim(rest);
}

// Returns 0 for an unknown word, which the separator line's assignment tests as false.
char separator_from(const std::string& word) {
  if (word == "tab") return '\t';
  if (word == "space") return ' ';
  if (word.size() == 1 && std::string(",;|:").find(word[0]) != std::string::npos) return word[0];
  return 0;
}

}  // namespace

// A linear search, bounded because a map holds at most max_map_columns columns; -1 when the name
// is absent.
int FeedMap::column_index(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return int(i);
  return -1;
}

FeedMap parse_feed_map(const std::string& text, const std::string& source) {
  FeedMap map{.source = source};
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  std::set<uint32_t> seen;
  std::string time_name;
  int time_line = 0;
  // With number at 0 the message carries no line, which the checks of the whole map after reading
  // rely on.
  const auto fail = [&](const std::string& why) {
    throw MapError(source + (number > 0 ? ":" + std::to_string(number) : std::string()) + ": " + why);
  };
  // A variable must parse, be nonzero and fit in 16 bits, and `seen` is shared by rules and unfed
  // lines, so a variable may appear once across both.
  const auto variable = [&](const std::string& word) {
    const auto v = parse_host_variable(word);
    if (!v || *v == 0 || *v > 0xFFFF) fail("unknown host variable '" + word.substr(0, 64) + "' (see gaugehost vars)");
    if (!seen.insert(*v).second) fail("variable " + word + " is named twice");
    return *v;
  };
  while (std::getline(in, raw)) {
    ++number;
    if (raw.size() > 4096) fail("line too long");
    // Everything from '#' on is dropped, so no expression can contain '#'.
    const size_t hash = raw.find('#');
    const std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
    if (line.empty()) continue;
    std::vector<std::string> words;
    // The keyword is the text before the first space, tab or '='; anything else is read as a rule.
    const std::string first = line.substr(0, line.find_first_of(" \t="));
    if (first == "column") {
      // Asking for four words lets a fifth show up in `rest`, which makes the line fail.
      const std::string rest = words_after(line, 4, words);
      if (words.size() < 2 || !rest.empty()) fail("expected: column NAME [PROPERTY [FORMAT]]");
      if (!is_name(words[1])) fail("'" + words[1].substr(0, 64) + "' is not a column name (letters, digits, _)");
      if (map.column_index(words[1]) >= 0) fail("column " + words[1] + " is named twice");
      if (map.columns.size() >= max_map_columns) fail("too many columns");
      MapColumn c{.name = words[1], .property = words.size() > 2 ? words[2] : "",
                  .format = words.size() > 3 ? words[3] : ""};
      // flightgear_protocol reads a format's last character as its conversion, so a format must at
      // least contain '%'.
      if (!c.format.empty() && c.format.find('%') == std::string::npos) fail("format '" + c.format + "' has no %");
      map.columns.push_back(std::move(c));
    } else if (first == "separator") {
      words_after(line, 2, words);
      if (words.size() != 2 || !(map.separator = separator_from(words[1])))
        fail("expected: separator , (or ; | : tab space)");
    } else if (first == "time") {
      const std::string rest = words_after(line, 2, words);
      if (words.size() != 2 || !rest.empty()) fail("expected: time COLUMN");
      // The column is looked up only after all lines are read, so `time` may come before its
      // column; time_line keeps the line for the error.
      time_name = words[1];
      time_line = number;
    } else if (first == "const") {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) fail("expected: const NAME = NUMBER");
      // The name is what lies between the keyword's five characters and '='.
      const std::string name = trim(line.substr(5, eq - 5)), value = trim(line.substr(eq + 1));
      if (!is_name(name) || reserved_names().count(name)) fail("'" + name.substr(0, 64) + "' is not a constant name");
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // strtod must consume the whole value and give a finite number: "1e3" passes, "12ft" and
      // "inf" fail.
      if (value.empty() || *end || !std::isfinite(v)) fail("constant " + name + " needs a number");
      map.constants.emplace_back(name, v);
    } else if (first == "unfed") {
      const std::string reason = words_after(line, 2, words);
      if (words.size() != 2 || reason.empty()) fail("expected: unfed VARIABLE REASON");
      map.unfed.push_back({.variable = variable(words[1]), .reason = reason});
    } else {
      const size_t eq = line.find('=');
      // A "==" right after the first '=' is a comparison, not an assignment, so such a line is
      // rejected.
      if (eq == std::string::npos || (eq + 1 < line.size() && line[eq + 1] == '='))
        fail("expected VARIABLE = EXPRESSION, or column, separator, time, const or unfed");
      const std::string expression = trim(line.substr(eq + 1));
      if (expression.empty()) fail("no expression after =");
      if (expression.size() > max_expression_length) fail("expression too long");
      if (map.rules.size() >= max_map_rules) fail("too many variables");
      map.rules.push_back({.variable = variable(trim(line.substr(0, eq))), .expression = expression,
                           .columns = {}, .line = number});
    }
  }
  // Checked once all lines are read, because a const may come before the column it clashes with.
  for (const auto& [name, value] : map.constants)
    if (map.column_index(name) >= 0) {
      number = 0;
      fail("constant " + name + " has a column's name");
    }
  if (!time_name.empty()) {
    number = time_line;
    map.time_column = map.column_index(time_name);
    if (map.time_column < 0) fail("time names no column: " + time_name);
  }
  if (map.rules.empty()) {
    number = 0;
    fail("the map drives no variable");
  }
  // Every expression parses, and uses columns and constants only.
  for (MapRule& r : map.rules) {
    // Each rule is parsed in a throwaway parser with constants but no variables, so GetUsedVar
    // reports every other name, and each must be a column.
    number = r.line;
    try {
      mu::Parser p;
      add_functions(p);
      for (const auto& [name, value] : map.constants) p.DefineConst(name, value);
      p.SetExpr(r.expression);
      for (const auto& [name, slot] : p.GetUsedVar()) {
        const int c = map.column_index(name);
        if (c < 0) fail("'" + name.substr(0, 64) + "' is neither a column nor a constant");
        r.columns.push_back(size_t(c));
      }
      std::sort(r.columns.begin(), r.columns.end());
    } catch (const mu::Parser::exception_type& e) {
      // muParser's message becomes a MapError carrying the rule's line, set just above.
      fail("bad expression: " + e.GetMsg());
    }
  }
  return map;
}

FeedMap load_feed_map(const std::string& path) {
  // A map file is read only up to 1 MiB; a larger one fails with its own message.
  const FileBytes file = read_regular_file(path, 1024 * 1024);
  if (file.too_large) throw MapError(path + ": too large for a map");
  if (!file.problem.empty()) throw MapError(path + ": " + file.problem);
  return parse_feed_map(file.bytes, path);
}

const FeedMap& flightgear_map() {
  // Parsed once, on the first call.
  static const FeedMap map = parse_feed_map(flightgear_map_text(), "flightgear.map");
  return map;
}

std::string flightgear_protocol(const FeedMap& map) {
  // Escapes &, < and > for element text; values are only ever placed in element content here.
  const auto xml = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    return out;
  };
  // The preamble's header line is "#" then the column names joined by the separator, e.g.
  // "#alt,speed" for columns alt and speed with ','.
  std::string header = "#";
  for (const MapColumn& c : map.columns) header += (header.size() > 1 ? std::string(1, map.separator) : "") + c.name;
  const std::string separator = map.separator == '\t' ? "tab" : map.separator == ' ' ? "space"
                                                                                     : std::string(1, map.separator);
  std::string out =
      "<?xml version=\"1.0\"?>\n"
      "<!-- Written by gaugehost feed flightgear-protocol: one line per sample, the\n"
      "     columns of its map in its order. Saved as DIR/Protocol/NAME.xml, FlightGear\n"
      "     finds it with the data=DIR option (see host/feed/README.md). -->\n"
      "<PropertyList>\n <generic>\n  <output>\n"
      "   <line_separator>newline</line_separator>\n"
      "   <var_separator>" + xml(separator) + "</var_separator>\n"
      "   <preamble>" + xml(header) + "\\n</preamble>\n";
  for (const MapColumn& c : map.columns) {
    if (c.property.empty()) throw MapError(map.source + ": column " + c.name + " has no property");
    const std::string format = c.format.empty() ? "%f" : c.format;
    // The last character picks the chunk type: "%d" or "%i" gives int, "%s" string, and anything
    // else, such as "%.3f", float.
    const char conversion = format.back();
    const std::string type = conversion == 'd' || conversion == 'i' ? "int"
                             : conversion == 's'                     ? "string"
                                                                     : "float";
    out += "   <chunk>\n    <name>" + xml(c.name) + "</name>\n    <type>" + type + "</type>\n    <format>" +
           xml(format) + "</format>\n    <node>" + xml(c.property) + "</node>\n   </chunk>\n";
  }
  out += "  </output>\n </generic>\n</PropertyList>\n";
  return out;
}

struct MapEvaluator::Parsers {
  std::vector<mu::Parser> rules;
};

// values_ is sized here, before the parsers take pointers into it, and is not resized afterwards,
// so the addresses DefineVar keeps stay valid.
MapEvaluator::MapEvaluator(const FeedMap& map)
    : values_(map.columns.size(), 0.0), parsers_(std::make_unique<Parsers>()) {
  parsers_->rules.resize(map.rules.size());
  for (size_t i = 0; i < map.rules.size(); ++i) {
    mu::Parser& p = parsers_->rules[i];
    add_functions(p);
    for (const auto& [name, value] : map.constants) p.DefineConst(name, value);
    // Only the columns the rule uses are defined, as parse_feed_map recorded them.
    for (size_t c : map.rules[i].columns) p.DefineVar(map.columns[c].name, &values_[c]);
    p.SetExpr(map.rules[i].expression);
  }
}

MapEvaluator::~MapEvaluator() = default;

double MapEvaluator::evaluate(size_t index) {
  try {
    // at() throws std::out_of_range for an index past the rules, which is not caught here.
    return parsers_->rules.at(index).Eval();
  } catch (const mu::Parser::exception_type& e) {
    throw std::runtime_error(e.GetMsg());
  }
}

}  // namespace gh::feed
