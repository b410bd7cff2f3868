// A feed: lines of numbers from a simulator (a UDP port, or a file replayed
// at its own pace) written into host variables through a map. Bad input is
// counted with its last reason and skipped; nothing a sender does stops
// the feed or makes a frame's work unbounded.
//
// Not thread-safe: the owner calls pump() from its frame loop and the rest
// between frames.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/feed/feed_map.h"
#include "host/runtime/host_environment.h"

namespace gh::feed {

// A feed that cannot start (bad address, unreadable file): one line.
struct FeedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FeedSpec {
  enum Kind { udp, file } kind = udp;
  std::string host = "127.0.0.1";  // udp: the address to listen on
  int port = 0;                    // udp: 0 picks a free port
  std::string path;                // file
  double rate = 0;                 // file: lines a second; 0: by the map's time column

  bool loopback() const;
};

// "udp:PORT", "udp:HOST:PORT" ("udp:[::1]:PORT") or a file's path. Throws
// FeedError.
FeedSpec parse_feed_spec(const std::string& text);

// Bounds on the work one pump does and on what one line may be.
constexpr size_t max_line_bytes = 8192;
constexpr size_t max_lines_per_pump = 256;    // read and checked
constexpr size_t max_skipped_per_pump = 4096; // datagrams beyond that, dropped unread
constexpr double stale_after_seconds = 1;
constexpr double max_column_value = 1e12, max_variable_value = 1e9;

struct DrivenVariable {
  uint32_t variable = 0;
  std::string expression;
};

struct UndrivenVariable {
  uint32_t variable = 0;
  std::string why;
};

struct FeedStatus {
  std::string source;          // "udp 127.0.0.1:5500", "file flight.csv"
  std::string state;           // waiting, receiving, bad, stale, paused, ended
  std::string why;             // for bad and stale: one line saying why not receiving
  uint64_t lines = 0;          // data lines seen (headers not counted)
  uint64_t good = 0, bad = 0;  // of those
  uint64_t skipped = 0;        // datagrams dropped unread in a flood
  double lines_per_second = 0;
  double since_last_line = -1; // seconds; -1: none yet
  std::string last_bad_line;   // shortened to 120 characters
  std::string last_bad_reason;
  std::vector<std::string> columns;  // the columns lines carry now, in order
  std::vector<DrivenVariable> driven;
  std::vector<UndrivenVariable> undriven;  // every catalogue variable not driven
};

// The map's columns the feed's lines lack now (a header named others), and
// the variables left undriven because of it.
struct MissingColumns {
  std::vector<std::string> columns;
  std::vector<uint32_t> variables;
};

// A gauge by name ("module!gauge") and the variables it reads, for the
// notes below.
struct GaugeVariables {
  std::string name;
  std::set<uint32_t> variables;
};

class Feed;

// One note for each map column the feed's lines lack now and `already`
// does not hold (the caller's record of what it told, so each column is
// named once): the variables it would drive and the gauges reading them,
// which keep their `kept` ("built-in values"). Adds the columns to `already`.
std::vector<std::string> missing_column_notes(const Feed& feed, const std::vector<GaugeVariables>& gauges,
                                              const std::string& kept, std::set<std::string>& already);

class Feed {
 public:
  Feed(FeedSpec spec, FeedMap map);
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // `seconds` have passed since the last pump: reads what has arrived (or,
  // from a file, what is due), and writes the newest good line's variables
  // unless paused. At most max_lines_per_pump lines are read.
  void pump(double seconds, HostEnvironment& env);

  void set_paused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }
  FeedStatus status() const;
  const FeedMap& map() const { return map_; }
  const FeedSpec& spec() const { return spec_; }
  int port() const { return port_; }  // the UDP port listened on
  // Counts the headers taken: it changes whenever the columns the lines
  // carry may have changed.
  uint64_t layout() const { return layout_; }
  MissingColumns missing_columns() const;

  // A file's replay length in seconds: from its first to its last time (or
  // its lines at the rate). Reads the file once.
  static double replay_length(const FeedSpec& spec, const FeedMap& map);

 private:
  struct Binding;
  class FileReader;
  struct HeldLine {
    std::string text;
    double time = 0;
  };

  void bind_columns(const std::vector<std::string>& names);
  void process(const std::string& line);
  void take_header(const std::string& raw, std::string_view names);
  void bad(const std::string& line, std::string reason);
  void count_line();
  std::optional<double> line_time(const std::string& line) const;
  void pump_udp();
  void pump_file();
  bool due(double line_time);

  FeedSpec spec_;
  FeedMap map_;
  std::unique_ptr<MapEvaluator> evaluator_;
  std::unique_ptr<Binding> binding_;
  int socket_ = -1, port_ = 0;
  std::unique_ptr<FileReader> file_;
  std::optional<HeldLine> held_;
  std::vector<std::pair<uint32_t, double>> pending_;  // the newest good line's values
  bool has_pending_ = false, paused_ = false;

  double clock_ = 0;          // seconds pumped
  double replay_clock_ = 0;   // seconds pumped while not paused
  std::optional<double> anchor_time_;  // a file line's time played at anchor_clock_
  double anchor_clock_ = 0, last_line_time_ = 0;
  uint64_t delivered_ = 0;    // file lines taken at the rate
  double last_line_clock_ = -1, last_good_clock_ = -1, last_growth_clock_ = 0;
  uint64_t layout_ = 0;
  std::deque<std::pair<double, uint64_t>> rate_window_;
  FeedStatus counts_;
};

}  // namespace gh::feed
