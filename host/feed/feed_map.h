// A feed map: which columns a simulator sends, in what order, and what each
// host variable is in terms of them. The text format (one item a line, `#`
// starts a comment):
//
//   column NAME [PROPERTY [FORMAT]]  a column, in the order the lines carry
//                                    them; the simulator's property and
//                                    printf format make the protocol file
//   separator ,                      the column separator: , ; | tab space
//   time NAME                        the column holding seconds
//   const NAME = NUMBER              a named number for the expressions
//   VARIABLE = EXPRESSION            a host variable (catalogue name or
//                                    number) as an expression of columns
//   unfed VARIABLE REASON            a variable the map leaves alone, and why
//
// Expressions are muParser's, with clamp(x, lo, hi), floor, ceil and
// mod(a, b) added. A map is checked whole when it is read: every name an
// expression uses must be a column or a constant.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh::feed {

// A bad map: what() is one line, "FILE:LINE: reason".
struct MapError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MapColumn {
  std::string name, property, format;  // property and format may be empty
};

struct MapRule {
  uint32_t variable = 0;
  std::string expression;
  std::vector<size_t> columns;  // indexes into FeedMap::columns the expression uses
  int line = 0;
};

struct UnfedVariable {
  uint32_t variable = 0;
  std::string reason;
};

struct FeedMap {
  std::string source;  // file name, for messages
  char separator = ',';
  std::vector<MapColumn> columns;
  int time_column = -1;  // index into columns, -1: none
  std::vector<std::pair<std::string, double>> constants;
  std::vector<MapRule> rules;
  std::vector<UnfedVariable> unfed;

  int column_index(const std::string& name) const;
};

// Limits a map must keep (the work per line is bounded by them).
constexpr size_t max_map_columns = 256, max_map_rules = 512, max_expression_length = 1000;

FeedMap parse_feed_map(const std::string& text, const std::string& source);
FeedMap load_feed_map(const std::string& path);

// The map shipped for FlightGear's generic protocol (host/feed/flightgear.map).
const std::string& flightgear_map_text();
const FeedMap& flightgear_map();

// FlightGear's generic-protocol file that sends exactly the map's columns,
// in its order, one line per sample. Throws MapError when a column has no
// property.
std::string flightgear_protocol(const FeedMap& map);

// Evaluates a map's rules on one line's column values. Not copyable: the
// expressions refer to its own value slots.
class MapEvaluator {
 public:
  explicit MapEvaluator(const FeedMap& map);
  ~MapEvaluator();
  MapEvaluator(const MapEvaluator&) = delete;
  MapEvaluator& operator=(const MapEvaluator&) = delete;

  // The slot of each column; set before evaluate().
  double* values() { return values_.data(); }
  // Rule `index`'s value for the current slots; throws std::runtime_error
  // with one line if the expression fails.
  double evaluate(size_t index);

 private:
  struct Parsers;
  std::vector<double> values_;
  std::unique_ptr<Parsers> parsers_;
};

}  // namespace gh::feed
