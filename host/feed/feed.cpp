/*
 * Turns lines of numbers, from a file or named pipe read as it grows or from UDP datagrams on a
 * nonblocking socket, into values of host variables. A header line starting with '#' names the
 * input's columns, and Binding matches them to the map's columns; a rule is evaluated only when
 * all of its columns are present. pump() is called each frame with the elapsed seconds. It reads
 * what is due, replaying a file by its time column or at a fixed rate, and hands the last good
 * line's values to the environment. status() and missing_columns() report on counts, staleness and
 * undriven variables from the same binding.
 */
#include "host/feed/feed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "host/runtime/host_variables.h"

namespace gh::feed {
namespace {

// Used when no rate is given and the input has no time column. At 10 lines a second and a replay
// clock of 0.35 s, four lines (delivered_ 0 to 3) have gone out, since 4 > 3.5.
constexpr double default_rate = 10;  // lines a second from a file without times
// Bytes per read(); the buffer for it lives on the stack in FileReader::next.
constexpr size_t read_chunk = 64 * 1024;
// Bounds one next() call to 16 reads (1 MiB), so a large file never holds up a frame.
constexpr size_t max_chunks_per_call = 16;

// Keeps the first `limit` bytes, turns anything outside printable ASCII into '?' ("a\tb" becomes
// "a?b"), and marks a cut with "...".
std::string printable(std::string_view text, size_t limit) {
  std::string out;
  for (unsigned char c : text.substr(0, limit)) out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
  if (text.size() > limit) out += "...";
  return out;
}

// Spaces and tabs go from both ends; '\r' goes only from the end, which drops a CRLF line end.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The fields of a line, at most `limit` + 1 of them (one more tells "too many").
void split(std::string_view line, char separator, size_t limit, std::vector<std::string_view>& out) {
  // Each field is trimmed. A line with no separator gives one field, so an empty line gives one
  // empty field. With limit 2, "1,2,3,4" stops after "1","2","3" and drops the rest; three fields
  // then mean too many.
  out.clear();
  for (;;) {
    const size_t at = line.find(separator);
    out.push_back(trim(line.substr(0, at)));
    // Returns after the field that takes the count past `limit`, or after the last field when no
    // separator is left.
    if (at == std::string_view::npos || out.size() > limit) return;
    line.remove_prefix(at + 1);
  }
}

// A column's number; nullopt with `why` set when it is not one.
std::optional<double> number(std::string_view text, std::string& why) {
  // from_chars takes no leading '+', so one '+' is removed here first.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Rejects empty text, trailing characters ("12abc") and unparsable text. result_out_of_range is
  // let through here so that it gets the message below.
  if (digits.empty() || end != digits.data() + digits.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    why = "'" + printable(text, 24) + "' is not a number";
    return std::nullopt;
  }
  // Catches "inf" and "nan", which from_chars parses, and values beyond double's range.
  if (!std::isfinite(v) || ec == std::errc::result_out_of_range) {
    why = "'" + printable(text, 24) + "' is not a finite number";
    return std::nullopt;
  }
  // The bound is max_column_value from the feed's header.
  if (std::fabs(v) > max_column_value) {
    why = "'" + printable(text, 24) + "' is out of range";
    return std::nullopt;
  }
  return v;
}

// One decimal, as in 12.34 becoming "12.3 s".
std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// Shortest %g form: 0.5 gives "0.5", 1e20 gives "1e+20".
std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

// A textual check of the host string only: "localhost", "::1" or any "127." prefix.
bool FeedSpec::loopback() const {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

FeedSpec parse_feed_spec(const std::string& text) {
  if (text.rfind("udp:", 0) != 0) {
    if (text.empty()) throw FeedError("--feed needs udp:[HOST:]PORT or a file");
    std::error_code ec;
    // What kind of file it is, the reader checks on the file it opened.
    if (!std::filesystem::exists(text, ec)) throw FeedError(text + ": no such file");
    return FeedSpec{.kind = FeedSpec::file, .path = text};
  }
  // Without a colon, all of `rest` is the port and the host keeps its default.
  std::string rest = text.substr(4), host = "127.0.0.1", port = rest;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find("]:");
    if (close == std::string::npos) throw FeedError("--feed " + text + ": expected udp:[ADDRESS]:PORT");
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  // Port 0 passes; the constructor then learns the port the system chose.
  int p = -1;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p < 0 || p > 65535)
    throw FeedError("--feed " + text.substr(0, 80) + ": the port must be a number from 0 to 65535");
  if (host.empty() || host.size() > 64) throw FeedError("--feed " + text.substr(0, 80) + ": no address");
  // "localhost" is rewritten because the constructor resolves with AI_NUMERICHOST, which takes no
  // names.
  return FeedSpec{.kind = FeedSpec::udp, .host = host == "localhost" ? "127.0.0.1" : host, .port = p};
}

// Which input column is which map column, and which rules the input feeds.
struct Feed::Binding {
  std::vector<std::string> names;   // the input's columns in order
  std::vector<int> map_column;      // per input column: the map's index, or -1
  std::vector<bool> used;           // per input column: a live rule or the time reads it
  std::vector<size_t> live_rules;   // rules whose every column is present
  // Index of the input column holding the time; -1 when the input has none.
  int time_position = -1;
};

// A file read a piece at a time, as it grows; notices when it shrinks.
class Feed::FileReader {
 public:
  // none means no complete line is available now (end of input, no data yet, or the read budget
  // spent).
  enum Result { line, none, too_long, truncated };

  // A regular file or a named pipe, opened without blocking: a pipe with no
  // writer yet, or one that writes nothing, never holds up a frame.
  explicit FileReader(const std::string& path) : path_(path) {
    // O_NONBLOCK also makes opening a pipe with no writer return at once instead of waiting.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throw FeedError(path + ": " + std::strerror(errno));
    struct stat st {};
    // Directories, devices and sockets are refused; the descriptor is closed before throwing.
    if (::fstat(fd_, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
      ::close(fd_);
      throw FeedError(path + ": not a regular file or a named pipe");
    }
    // Only regular files are checked for truncation and have a replay length.
    regular_ = S_ISREG(st.st_mode);
  }
  ~FileReader() { ::close(fd_); }

  // Returns the next complete line without its newline. A line longer than max_line_bytes is
  // reported once as too_long, and its bytes are then dropped up to its newline.
  Result next(std::string& out) {
    for (size_t chunks = 0;; ++chunks) {
      const size_t newline = buffer_.find('\n', pos_);
      if (newline != std::string::npos) {
        const bool was_skipping = skipping_;
        skipping_ = false;
        out.assign(buffer_, pos_, newline - pos_);
        pos_ = newline + 1;
        // The newline ends a line already reported as too_long, so its tail is discarded and the
        // search goes on.
        if (was_skipping) continue;  // the end of an over-long line
        return line;
      }
      // Over max_line_bytes without a newline: the held bytes are dropped at once so the buffer
      // stays bounded.
      if (buffer_.size() - pos_ > max_line_bytes) {
        buffer_.clear();
        pos_ = 0;
        // Only the first overflow of a line reports; later overflows of the same line just clear.
        if (!skipping_) {
          skipping_ = true;
          return too_long;
        }
      }
      if (chunks >= max_chunks_per_call) return none;
      struct stat st {};
      // A regular file smaller than what has been read so far was truncated or rewritten. Reading
      // restarts from byte 0 with a fresh buffer.
      if (regular_ && ::fstat(fd_, &st) == 0 && st.st_size < offset_) {
        ::lseek(fd_, 0, SEEK_SET);
        offset_ = 0;
        buffer_.clear();
        pos_ = 0;
        skipping_ = false;
        return truncated;
      }
      // Drops consumed bytes before appending, so buffer_ holds only the unfinished line.
      buffer_.erase(0, pos_);
      pos_ = 0;
      char chunk[read_chunk];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      // A nonblocking pipe that is open for writing but empty: not the end.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        at_end_ = false;  // a pipe whose writer has nothing yet
        return none;
      }
      // Zero is end of file, or a pipe with no writer; other read errors are treated as the end
      // too.
      if (n <= 0) {
        at_end_ = true;
        return none;
      }
      at_end_ = false;
      grew_ = true;
      offset_ += n;
      buffer_.append(chunk, size_t(n));
    }
  }

  bool at_end() const { return at_end_; }
  bool regular() const { return regular_; }
  // Bytes after the last newline, unless they belong to a line being skipped.
  bool partial() const { return !skipping_ && pos_ < buffer_.size(); }
  std::string take_partial() {
    std::string rest = buffer_.substr(pos_);
    buffer_.clear();
    pos_ = 0;
    return rest;
  }
  // True once after the file gave new bytes.
  bool grew() { return std::exchange(grew_, false); }

 private:
  std::string path_;
  int fd_ = -1;
  // Bytes read from the file since it was opened or last rewound; compared with its size to notice
  // truncation.
  off_t offset_ = 0;
  std::string buffer_;
  // Start of the unconsumed part of buffer_.
  size_t pos_ = 0;
  bool skipping_ = false, at_end_ = false, grew_ = false, regular_ = true;
};

// Before any header arrives, the input is taken to have the map's columns in the map's order.
Feed::Feed(FeedSpec spec, FeedMap map)
    : spec_(std::move(spec)), map_(std::move(map)), evaluator_(std::make_unique<MapEvaluator>(map_)) {
  std::vector<std::string> names;
  for (const MapColumn& c : map_.columns) names.push_back(c.name);
  bind_columns(names);
  if (spec_.kind == FeedSpec::file) {
    file_ = std::make_unique<FileReader>(spec_.path);
    counts_.source = "file " + std::filesystem::path(spec_.path).filename().string();
    return;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  // Numeric host and port only; AI_PASSIVE sets up an address to bind to, not to connect to.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = spec_.host + ":" + std::to_string(spec_.port);
  if (getaddrinfo(spec_.host.c_str(), std::to_string(spec_.port).c_str(), &hints, &found) != 0 || !found)
    throw FeedError("--feed udp:" + where + ": not an address (give a numeric address)");
  socket_ = ::socket(found->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const bool bound = socket_ >= 0 && ::bind(socket_, found->ai_addr, found->ai_addrlen) == 0;
  // errno is saved before freeaddrinfo, which could change it.
  const int error = errno;
  freeaddrinfo(found);
  if (!bound) {
    if (socket_ >= 0) ::close(socket_);
    throw FeedError("cannot listen on udp " + where + ": " + std::strerror(error));
  }
  // Reads back the bound port, which differs from the one asked for when port 0 was given.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  // An IPv6 address is shown in brackets so the port stays readable.
  const std::string host = spec_.host.find(':') != std::string::npos ? "[" + spec_.host + "]" : spec_.host;
  counts_.source = "udp " + host + ":" + std::to_string(port_);
}

Feed::~Feed() {
  if (socket_ >= 0) ::close(socket_);
}

// Builds a new Binding for an input column order. Example: map columns alt,speed,time and header
// "time,alt,x" give map_column [2,0,-1] and input_of [1,-1,0]. A rule on alt is live, a rule on
// speed is not, and the time is at position 0.
void Feed::bind_columns(const std::vector<std::string>& names) {
  auto b = std::make_unique<Binding>();
  b->names = names;
  std::vector<int> input_of(map_.columns.size(), -1);
  for (size_t i = 0; i < names.size(); ++i) {
    const int c = map_.column_index(names[i]);
    b->map_column.push_back(c);
    // For a map column named twice in the input, the first occurrence wins; later ones are never
    // marked used.
    if (c >= 0 && input_of[size_t(c)] < 0) input_of[size_t(c)] = int(i);
  }
  // Only used columns are parsed later, so text in other columns never makes a line bad.
  b->used.assign(names.size(), false);
  for (size_t r = 0; r < map_.rules.size(); ++r) {
    const auto& columns = map_.rules[r].columns;
    if (!std::all_of(columns.begin(), columns.end(), [&](size_t c) { return input_of[c] >= 0; })) continue;
    b->live_rules.push_back(r);
    for (size_t c : columns) b->used[size_t(input_of[c])] = true;
  }
  if (map_.time_column >= 0 && (b->time_position = input_of[size_t(map_.time_column)]) >= 0)
    b->used[size_t(b->time_position)] = true;
  binding_ = std::move(b);
}

// The clock of the last line, good or bad, drives the "stale" state.
void Feed::count_line() {
  ++counts_.lines;
  last_line_clock_ = clock_;
}

// Only the newest bad line and its reason are kept, cut to 120 printable characters.
void Feed::bad(const std::string& line, std::string reason) {
  ++counts_.bad;
  counts_.last_bad_line = printable(line, 120);
  counts_.last_bad_reason = std::move(reason);
}

// A header names the columns of the lines after it. One naming none of the
// map's columns is no header of this feed (a stray '#', a datagram of
// noise): it is a bad line, and the columns stay as they were.
void Feed::take_header(const std::string& raw, std::string_view text) {
  std::vector<std::string_view> fields;
  // Splitting with the map's limit lets a header of one column too many be noticed without
  // splitting all of it.
  split(text, map_.separator, max_map_columns, fields);
  std::vector<std::string> names(fields.begin(), fields.end());
  if (names.size() > max_map_columns) {
    count_line();
    return bad(raw, "a header of more than " + std::to_string(max_map_columns) + " columns");
  }
  if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return map_.column_index(n) >= 0; })) {
    count_line();
    return bad(raw, "a header naming none of the map's columns (the columns stay as they were)");
  }
  // A repeated identical header changes nothing and, like every accepted header, is not counted as
  // a line.
  if (names == binding_->names) return;
  bind_columns(names);
  // Counts each change of the column layout.
  ++layout_;
}

// nullopt when there is no time column, the field count is wrong, or the time is not a number.
std::optional<double> Feed::line_time(const std::string& line) const {
  if (binding_->time_position < 0) return std::nullopt;
  std::vector<std::string_view> fields;
  split(line, map_.separator, binding_->names.size(), fields);
  if (fields.size() != binding_->names.size()) return std::nullopt;
  std::string why;
  return number(fields[size_t(binding_->time_position)], why);
}

void Feed::process(const std::string& raw) {
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Blank lines are neither counted nor bad.
  if (trim(line).empty()) return;
  if (line.front() == '#') return take_header(raw, line.substr(1));
  count_line();
  const Binding& b = *binding_;
  std::vector<std::string_view> fields;
  // Split limited to the expected count, so one extra field is enough to tell "more columns".
  split(line, map_.separator, b.names.size(), fields);
  if (fields.size() != b.names.size())
    return bad(raw, fields.size() > b.names.size()
                        ? "more columns than the " + std::to_string(b.names.size()) + " expected"
                        : std::to_string(fields.size()) + " columns, expected " + std::to_string(b.names.size()));
  // The evaluator's inputs, indexed by map column; filled in place before the rules run.
  double* slots = evaluator_->values();
  std::string why;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!b.used[i]) continue;
    const std::optional<double> v = number(fields[i], why);
    if (!v) return bad(raw, "column " + b.names[i] + ": " + why);
    if (b.map_column[i] >= 0) slots[b.map_column[i]] = *v;
  }
  // All live rules are evaluated before anything is published, so one failing rule makes the whole
  // line bad.
  std::vector<std::pair<uint32_t, double>> values;
  for (size_t r : b.live_rules) {
    const MapRule& rule = map_.rules[r];
    double v = 0;
    try {
      v = evaluator_->evaluate(r);
    } catch (const std::exception& e) {
      return bad(raw, describe_host_variable(rule.variable) + ": " + e.what());
    }
    if (!std::isfinite(v)) return bad(raw, describe_host_variable(rule.variable) + " comes out as " + number_text(v));
    if (std::fabs(v) > max_variable_value)
      return bad(raw, describe_host_variable(rule.variable) + " comes out as " + number_text(v) + ", out of range");
    values.emplace_back(rule.variable, v);
  }
  ++counts_.good;
  last_good_clock_ = clock_;
  // Only the last good line of a pump reaches the environment; earlier ones in the same pump are
  // overwritten.
  pending_ = std::move(values);
  has_pending_ = true;
}

void Feed::pump_udp() {
  // One byte more than the limit. With MSG_TRUNC, recv returns a datagram's full length even when
  // it is cut, so an over-long datagram shows as got > max_line_bytes.
  char buffer[max_line_bytes + 1];
  size_t n = 0;
  for (; n < max_lines_per_pump; ++n) {
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    // No datagram waiting (EAGAIN), or an error: either way the pump stops.
    if (got < 0) break;
    if (size_t(got) > max_line_bytes) {
      count_line();
      bad(std::string(buffer, 60), "over-long datagram (" + std::to_string(got) + " bytes; at most " +
                                       std::to_string(max_line_bytes) + ")");
      continue;
    }
    // One line a datagram, with or without its line end.
    std::string line(buffer, size_t(got));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.find('\n') != std::string::npos) {
      count_line();
      bad(line, "a datagram of more than one line (one line a datagram)");
      continue;
    }
    process(line);
  }
  // Only a pump that hit its line limit is treated as a flood.
  if (n < max_lines_per_pump) return;
  // A flood: what is left this frame is dropped unread, a bounded number.
  for (size_t k = 0; k < max_skipped_per_pump; ++k) {
    // Each 1-byte receive takes and discards a whole datagram.
    if (::recv(socket_, buffer, 1, MSG_DONTWAIT | MSG_TRUNC) < 0) break;
    ++counts_.skipped;
  }
}

// Maps line times onto the replay clock from an anchor. With anchor time 100.0 at replay clock
// 5.0, a line stamped 102.5 is due once the replay clock reaches 7.5.
bool Feed::due(double line_time) {
  if (!anchor_time_ || line_time < last_line_time_) {
    // The first line, or the times start again (the simulator restarted).
    anchor_time_ = line_time;
    anchor_clock_ = replay_clock_;
  }
  // The 1e-9 slack keeps rounding from holding back a line that is exactly due.
  return line_time - *anchor_time_ <= replay_clock_ - anchor_clock_ + 1e-9;
}

void Feed::pump_file() {
  // Paced by rate when a rate is given or the input has no time column; otherwise paced by the
  // line times.
  const bool by_rate = spec_.rate > 0 || binding_->time_position < 0;
  const double rate = spec_.rate > 0 ? spec_.rate : default_rate;
  // n counts everything the reader returned, bad lines and headers included, so a file of junk
  // still stops at max_lines_per_pump.
  for (size_t n = 0; n < max_lines_per_pump;) {
    // A line read but not yet due stays in held_ across pumps and is checked again first.
    if (!held_) {
      std::string text;
      const FileReader::Result r = file_->next(text);
      if (r == FileReader::none) break;
      ++n;
      if (r == FileReader::too_long) {
        count_line();
        bad("", "a line longer than " + std::to_string(max_line_bytes) + " bytes");
        continue;
      }
      if (r == FileReader::truncated) {
        // Not counted as a line; resetting the anchor lets the restarted times play without a
        // wait.
        bad("", "the file was truncated while read; reading it again from its start");
        anchor_time_.reset();
        continue;
      }
      if (trim(text).empty()) continue;
      // Headers take effect at once and are not paced.
      if (text.front() == '#') {
        process(text);
        continue;
      }
      held_ = HeldLine{.text = std::move(text), .time = 0};
      if (!by_rate) {
        const std::optional<double> t = line_time(held_->text);
        if (!t) {
          // Not a line of this feed: counted now, not waited for.
          process(held_->text);
          held_.reset();
          continue;
        }
        held_->time = *t;
      }
    }
    // By rate, delivered_ lines may have gone out by replay_clock_ * rate; by time, due() decides.
    if (by_rate ? double(delivered_) > replay_clock_ * rate + 1e-9 : !due(held_->time)) break;
    // Remembered so that due() notices times going backwards.
    if (!by_rate) last_line_time_ = held_->time;
    ++delivered_;
    process(held_->text);
    held_.reset();
  }
  if (file_->grew()) last_growth_clock_ = clock_;
  // A last line without its newline, the file no longer growing: the file
  // ended mid-line.
  if (!held_ && file_->at_end() && file_->partial() && clock_ - last_growth_clock_ >= stale_after_seconds) {
    const std::string rest = file_->take_partial();
    count_line();
    bad(rest, "the file ends in the middle of a line");
  }
}

void Feed::pump(double seconds, HostEnvironment& env) {
  // Negative steps are ignored so the clocks never run backwards.
  seconds = std::max(0.0, seconds);
  clock_ += seconds;
  // While paused, only the replay clock stops, so file pacing holds lines back.
  if (!paused_) replay_clock_ += seconds;
  if (file_) pump_file();
  else pump_udp();
  // Values are never applied while paused, and pending values are dropped either way instead of
  // being delivered later.
  if (has_pending_ && !paused_)
    for (const auto& [number, value] : pending_) env.set_var(number, value);
  has_pending_ = false;
  rate_window_.emplace_back(clock_, counts_.lines);
  while (rate_window_.size() > 2 && rate_window_[1].first <= clock_ - 1) rate_window_.pop_front();
  const auto& [since, lines] = rate_window_.front();
  counts_.lines_per_second = clock_ > since ? double(counts_.lines - lines) / (clock_ - since) : 0;
}

FeedStatus Feed::status() const {
  FeedStatus s = counts_;
  s.since_last_line = last_line_clock_ < 0 ? -1 : clock_ - last_line_clock_;
  // A file is over when nothing is held, the reader is at its end and no partial line remains.
  const bool ended = file_ && !held_ && file_->at_end() && !file_->partial();
  const double since_good = last_good_clock_ < 0 ? -1 : clock_ - last_good_clock_;
  // States are tried in this order: paused, ended, waiting, stale, bad, receiving.
  if (paused_) {
    s.state = "paused";
  } else if (ended && counts_.lines > 0) {
    s.state = "ended";
  } else if (last_line_clock_ < 0) {
    s.state = "waiting";
  } else if (s.since_last_line > stale_after_seconds) {
    s.state = "stale";
    s.why = "no line for " + seconds_text(s.since_last_line);
  } else if (since_good < 0 || since_good > stale_after_seconds) {
    // Lines arrive, but none of them is good: the panel is not following.
    s.state = "bad";
    s.why = (since_good < 0 ? std::string("no good line yet") : "no good line for " + seconds_text(since_good)) +
            ": " + counts_.last_bad_reason;
  } else {
    s.state = "receiving";
  }
  // No recent lines means no rate, whatever the window last saw.
  if (s.state == "stale" || s.state == "ended" || s.state == "waiting") s.lines_per_second = 0;
  s.columns = binding_->names;
  std::set<uint32_t> driven;
  for (size_t r : binding_->live_rules) {
    s.driven.push_back({.variable = map_.rules[r].variable, .expression = map_.rules[r].expression});
    driven.insert(map_.rules[r].variable);
  }
  // Every host variable not driven gets a reason. If it has rules, the missing columns of the last
  // such rule are listed; a reason from map_.unfed replaces both.
  for (const HostVariable& v : host_variables()) {
    if (driven.count(v.number)) continue;
    std::string why = "not in the map";
    for (const MapRule& r : map_.rules)
      if (r.variable == v.number) {
        why = "this feed has no column";
        std::string missing;
        for (size_t c : r.columns)
          if (std::find(binding_->names.begin(), binding_->names.end(), map_.columns[c].name) ==
              binding_->names.end())
            missing += (missing.empty() ? " " : ", ") + map_.columns[c].name;
        why += missing;
      }
    for (const UnfedVariable& u : map_.unfed)
      if (u.variable == v.number) why = u.reason;
    s.undriven.push_back({.variable = v.number, .why = why});
  }
  return s;
}

// Lists map columns absent from the current header, and each variable that has no live rule once,
// in rule order.
MissingColumns Feed::missing_columns() const {
  MissingColumns out;
  const std::vector<std::string>& names = binding_->names;
  for (const MapColumn& c : map_.columns)
    if (std::find(names.begin(), names.end(), c.name) == names.end()) out.columns.push_back(c.name);
  std::set<uint32_t> live;
  for (size_t r : binding_->live_rules) live.insert(map_.rules[r].variable);
  std::set<uint32_t> seen;
  for (const MapRule& r : map_.rules)
    if (!live.count(r.variable) && seen.insert(r.variable).second) out.variables.push_back(r.variable);
  return out;
}

double Feed::replay_length(const FeedSpec& spec, const FeedMap& map) {
  // A second Feed opens the file on its own descriptor and reads it through without touching this
  // feed's position.
  Feed scan(spec, map);
  if (!scan.file_) return 0;
  if (!scan.file_->regular())
    throw FeedError(spec.path + ": a named pipe has no length; record the flight to a file first");
  const bool by_rate = spec.rate > 0;
  double length = 0;
  std::optional<double> last;
  uint64_t lines = 0;
  std::string text;
  for (;;) {
    const FileReader::Result r = scan.file_->next(text);
    // none before the end means the per-call read budget ran out, so reading goes on.
    if (r == FileReader::none) {
      if (scan.file_->at_end()) break;
      continue;
    }
    if (r != FileReader::line || trim(text).empty()) continue;
    // Headers are applied so that a time column introduced partway is followed.
    if (text.front() == '#') {
      scan.process(text);
      continue;
    }
    ++lines;
    if (by_rate || scan.binding_->time_position < 0) continue;
    const std::optional<double> t = scan.line_time(text);
    if (!t) continue;
    // Times going backwards add nothing, as in replay, which re-anchors there. Times 0,1,2,0,3
    // give 1 + 1 + 3 = 5 s.
    if (last && *t >= *last) length += *t - *last;
    last = t;
  }
  if (by_rate || scan.binding_->time_position < 0)
    return lines > 1 ? double(lines - 1) / (spec.rate > 0 ? spec.rate : default_rate) : 0;
  return length;
}

std::vector<std::string> missing_column_notes(const Feed& feed, const std::vector<GaugeVariables>& gauges,
                                              const std::string& kept, std::set<std::string>& already) {
  std::vector<std::string> notes;
  const FeedMap& map = feed.map();
  for (const std::string& column : feed.missing_columns().columns) {
    // `already` is shared across calls, so each missing column is noted only once.
    if (!already.insert(column).second) continue;
    const int c = map.column_index(column);
    std::set<uint32_t> variables;
    for (const MapRule& r : map.rules)
      if (std::find(r.columns.begin(), r.columns.end(), size_t(c)) != r.columns.end()) variables.insert(r.variable);
    // Gives the column, the variables whose rules read it, and the panel gauges reading any of
    // those, followed by `kept`.
    std::string note = "feed " + feed.status().source + " has no column " + column;
    if (variables.empty()) {
      notes.push_back(note + " (it drives no variable)");
      continue;
    }
    note += ": not driven: ";
    bool first = true;
    for (uint32_t v : variables) note += (std::exchange(first, false) ? "" : ", ") + describe_host_variable(v);
    std::string readers;
    std::set<std::string> named;
    for (const GaugeVariables& g : gauges)
      if (std::any_of(variables.begin(), variables.end(), [&](uint32_t v) { return g.variables.count(v) > 0; }) &&
          named.insert(g.name).second)
        readers += (readers.empty() ? "" : ", ") + g.name;
    note += named.empty() ? "; no gauge of the panel reads it"
                          : "; " + readers + (named.size() == 1 ? " keeps its " : " keep their ") + kept;
    notes.push_back(note);
  }
  return notes;
}

}  // namespace gh::feed
