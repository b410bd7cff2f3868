// Lines into a feed: from UDP on the loopback and from files, paced by
// their times or a rate; every kind of bad input counted with its reason
// while the feed goes on; a flood costs a bounded pump; the feed's states.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/feed/feed.h"
#include "tests/support/gaugehost_runs.h"

namespace gh::feed {
namespace {

namespace fs = std::filesystem;

// t, then a (indicated_airspeed) and b (heading = 2 b).
const FeedMap& small_map() {
  static const FeedMap map = parse_feed_map(
      "column t\ncolumn a\ncolumn b\ntime t\nindicated_airspeed = a\nheading = b * 2\n", "small.map");
  return map;
}

// Datagrams to a port on the loopback.
class Sender {
 public:
  explicit Sender(int port) : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    address_.sin_family = AF_INET;
    address_.sin_port = htons(uint16_t(port));
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Sender() { ::close(socket_); }
  void send(const std::string& data) {
    ASSERT_EQ(::sendto(socket_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address_),
                       sizeof address_),
              ssize_t(data.size()));
  }

 private:
  int socket_;
  sockaddr_in address_{};
};

struct UdpFeed : ::testing::Test {
  Feed feed{parse_feed_spec("udp:127.0.0.1:0"), small_map()};
  Sender sender{feed.port()};
  HostEnvironment env;

  // Datagrams on the loopback arrive before the sender's call returns; one
  // pump takes them.
  void send_and_pump(const std::string& data, double seconds = 0.1) {
    sender.send(data);
    feed.pump(seconds, env);
  }
};

TEST(FeedSpec, ListensOnTheLoopbackUnlessAnAddressIsNamed) {
  const FeedSpec plain = parse_feed_spec("udp:5500");
  EXPECT_EQ(plain.kind, FeedSpec::udp);
  EXPECT_EQ(plain.host, "127.0.0.1");
  EXPECT_EQ(plain.port, 5500);
  EXPECT_TRUE(plain.loopback());
  EXPECT_EQ(parse_feed_spec("udp:localhost:7").host, "127.0.0.1");
  EXPECT_EQ(parse_feed_spec("udp:[::1]:7").host, "::1");
  EXPECT_TRUE(parse_feed_spec("udp:[::1]:7").loopback());
  EXPECT_FALSE(parse_feed_spec("udp:0.0.0.0:7").loopback());
  const fs::path file = gauge_test::scratch_dir() / "spec.csv";
  std::ofstream(file) << "0,1,2\n";
  EXPECT_EQ(parse_feed_spec(file.string()).kind, FeedSpec::file);
  for (const char* bad : {"udp:", "udp:x", "udp:70000", "udp:127.0.0.1:-1", "udp::5", "udp:[::1]5",
                          "no-such-file.csv", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_feed_spec(bad), FeedError);
  }
  // Names are not looked up: an address is given as numbers.
  EXPECT_THROW(Feed(parse_feed_spec("udp:example.invalid:0"), small_map()), FeedError);
}

TEST_F(UdpFeed, WritesEachGoodLineAndCountsEveryBadOneWithItsReason) {
  send_and_pump("0,120,45");
  EXPECT_EQ(env.var(61), 120);
  EXPECT_EQ(env.var(81), 90);
  const struct {
    std::string datagram, reason;
  } bad[] = {
      {"1,2", "2 columns, expected 3"},
      {"1,2,3,4", "more columns than the 3 expected"},
      {"1,abc,3", "column a: 'abc' is not a number"},
      {"1,,3", "column a: '' is not a number"},
      {"1,12kt,3", "column a: '12kt' is not a number"},
      {"1,nan,3", "column a: 'nan' is not a finite number"},
      {"1,-inf,3", "column a: '-inf' is not a finite number"},
      {"1,1e400,3", "column a: '1e400' is not a finite number"},
      {"1,1e300,3", "column a: '1e300' is out of range"},
      {"1,2,1e10", "81 (heading) comes out as 2e+10, out of range"},
      {"x,2,3", "column t: 'x' is not a number"},
      {std::string("1,2\0,3", 6), "column a: '2?' is not a number"},
      {"\xff\xfe\x01", "1 columns, expected 3"},
      {std::string(9000, '7'), "over-long datagram (9000 bytes; at most 8192)"},
      // One line a datagram: lines run together are one bad line.
      {"1,2,3\n4,5,6\n", "a datagram of more than one line (one line a datagram)"},
      {"\x8f#\n\x01,\n\n#\xff,3\n\x7f", "a datagram of more than one line (one line a datagram)"},
      // A header of none of the map's columns is no header of this feed.
      {"#q,r,s", "a header naming none of the map's columns (the columns stay as they were)"},
      {"#", "a header naming none of the map's columns (the columns stay as they were)"},
  };
  uint64_t count = 0;
  for (const auto& c : bad) {
    SCOPED_TRACE(c.reason);
    send_and_pump(c.datagram);
    const FeedStatus s = feed.status();
    EXPECT_EQ(s.bad, ++count);
    EXPECT_EQ(s.last_bad_reason, c.reason);
    EXPECT_LE(s.last_bad_line.size(), 123u);
    EXPECT_EQ(env.var(61), 120) << "a bad line changed a variable";
    EXPECT_EQ(env.var(81), 90);
  }
  // Empty lines are nothing; the feed goes on with the next good line.
  send_and_pump("\n\r\n");
  send_and_pump("2,130,10\r\n");
  EXPECT_EQ(env.var(61), 130);
  EXPECT_EQ(env.var(81), 20);
  const FeedStatus s = feed.status();
  EXPECT_EQ(s.good, 2u);
  EXPECT_EQ(s.bad, count);
  EXPECT_EQ(s.lines, count + 2);
}

TEST_F(UdpFeed, AHeaderNamesTheColumnsAndTheMissingOnesAreReported) {
  send_and_pump("#a,t");
  send_and_pump("150,3");
  EXPECT_EQ(env.var(61), 150);
  EXPECT_EQ(env.var(81), 0) << "heading has no column b here";
  const FeedStatus s = feed.status();
  EXPECT_EQ(s.columns, (std::vector<std::string>{"a", "t"}));
  ASSERT_EQ(s.driven.size(), 1u);
  EXPECT_EQ(s.driven[0].variable, 61u);
  bool heading_said = false;
  for (const UndrivenVariable& u : s.undriven) {
    if (u.variable == 81) heading_said = u.why == "this feed has no column b";
    if (u.variable == 3) {
      EXPECT_EQ(u.why, "not in the map");
    }
  }
  EXPECT_TRUE(heading_said);
  // Lines of the old layout are now the wrong width.
  send_and_pump("0,1,2");
  EXPECT_EQ(feed.status().last_bad_reason, "more columns than the 2 expected");
  // The missing column named with the gauges it leaves alone, once.
  const std::vector<GaugeVariables> gauges = {{"Hsi!Hsi", {81, 61}}, {"Asi!Asi", {61}}, {"Card!Card", {81}}};
  std::set<std::string> told;
  EXPECT_EQ(missing_column_notes(feed, gauges, "values", told),
            (std::vector<std::string>{"feed " + s.source + " has no column b: not driven: 81 (heading); "
                                      "Hsi!Hsi, Card!Card keep their values"}));
  std::set<std::string> told_elsewhere;
  EXPECT_EQ(missing_column_notes(feed, {{"Asi!Asi", {61}}}, "values", told_elsewhere),
            (std::vector<std::string>{"feed " + s.source + " has no column b: not driven: 81 (heading); "
                                      "no gauge of the panel reads it"}));
  EXPECT_TRUE(missing_column_notes(feed, gauges, "values", told).empty());
  EXPECT_EQ(feed.missing_columns().variables, (std::vector<uint32_t>{81}));
}

// FlightGear sends its header at the start and again after a restart; a
// stray '#' line between good ones changes nothing.
TEST_F(UdpFeed, AStrayHeaderMidStreamKeepsTheColumnsAndTheGoodLinesDrive) {
  send_and_pump("#t,a,b");
  send_and_pump("0,120,45");
  send_and_pump("#x,y,z");
  send_and_pump("#t,a,b");  // the restart's header
  send_and_pump("1,130,10");
  EXPECT_EQ(env.var(61), 130);
  EXPECT_EQ(env.var(81), 20);
  const FeedStatus s = feed.status();
  EXPECT_EQ(s.columns, (std::vector<std::string>{"t", "a", "b"}));
  EXPECT_EQ(s.bad, 1u);
  EXPECT_EQ(s.last_bad_line, "#x,y,z");
  EXPECT_EQ(s.last_bad_reason, "a header naming none of the map's columns (the columns stay as they were)");
  EXPECT_EQ(s.good, 2u);
  EXPECT_EQ(s.state, "receiving");
}

// Lines that keep coming but are all bad leave "receiving" within a
// second of the last good one, and say why.
TEST_F(UdpFeed, OnlyBadLinesForASecondAreNotReceiving) {
  send_and_pump("0,120,45");
  EXPECT_EQ(feed.status().state, "receiving");
  for (int i = 1; i <= 9; ++i) {
    send_and_pump("0,abc,1");
    EXPECT_EQ(feed.status().state, "receiving") << "after " << i * 0.1 << " s";
  }
  send_and_pump("0,abc,1", 0.2);
  FeedStatus s = feed.status();
  EXPECT_EQ(s.state, "bad");
  EXPECT_EQ(s.why, "no good line for 1.1 s: column a: 'abc' is not a number");
  EXPECT_GT(s.lines_per_second, 0);
  send_and_pump("0,121,45");
  EXPECT_EQ(feed.status().state, "receiving");
  EXPECT_EQ(env.var(61), 121);
  // A feed whose every line is bad is never receiving.
  Feed other(parse_feed_spec("udp:127.0.0.1:0"), small_map());
  Sender to_other(other.port());
  to_other.send("1,2");
  other.pump(0.1, env);
  EXPECT_EQ(other.status().state, "bad");
  EXPECT_EQ(other.status().why, "no good line yet: 2 columns, expected 3");
}

TEST_F(UdpFeed, AFloodCostsABoundedPumpAndTheNewestLinesWin) {
  for (int i = 0; i < 2000; ++i) sender.send("0," + std::to_string(i % 400) + ",1");
  feed.pump(0.1, env);
  const FeedStatus s = feed.status();
  EXPECT_GT(s.lines, 0u);
  EXPECT_LE(s.lines, max_lines_per_pump);
  EXPECT_LE(s.skipped, max_skipped_per_pump);
  EXPECT_EQ(s.bad, 0u);
  // Once drained, the next line is the one shown.
  for (int i = 0; i < 3; ++i) feed.pump(0.1, env);
  send_and_pump("0,321,1");
  EXPECT_EQ(env.var(61), 321);
}

TEST_F(UdpFeed, StatesFollowTheLinesAndPausingKeepsTheVariables) {
  EXPECT_EQ(feed.status().state, "waiting");
  for (int i = 0; i < 30; ++i) send_and_pump("0," + std::to_string(100 + i) + ",0", 0.1);
  FeedStatus s = feed.status();
  EXPECT_EQ(s.state, "receiving");
  EXPECT_NEAR(s.lines_per_second, 10, 1);
  feed.pump(0.9, env);
  EXPECT_EQ(feed.status().state, "receiving");
  feed.pump(0.2, env);
  s = feed.status();
  EXPECT_EQ(s.state, "stale");
  EXPECT_NEAR(s.since_last_line, 1.1, 1e-9);
  feed.set_paused(true);
  send_and_pump("0,200,0");
  EXPECT_EQ(feed.status().state, "paused");
  EXPECT_EQ(env.var(61), 129) << "a paused feed wrote a variable";
  env.set_var(61, 50);  // the user's own value holds while paused
  send_and_pump("0,210,0");
  EXPECT_EQ(env.var(61), 50);
  feed.set_paused(false);
  send_and_pump("0,220,0");
  EXPECT_EQ(env.var(61), 220);
  EXPECT_EQ(feed.status().state, "receiving");
}

struct FileFeed : ::testing::Test {
  fs::path file = gauge_test::scratch_dir() /
                  (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".csv");
  HostEnvironment env;

  void write(const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(file, std::ios::binary | mode) << text;
  }
  std::unique_ptr<Feed> open(double rate = 0, const FeedMap& map = small_map()) {
    FeedSpec spec = parse_feed_spec(file.string());
    spec.rate = rate;
    return std::make_unique<Feed>(spec, map);
  }
};

TEST_F(FileFeed, ReplaysAtItsOwnPaceFromItsTimeColumn) {
  write("#t,a,b\n10,1,0\n10.5,2,0\n11,3,0\n13,4,0\n11.5,5,0\n12,6,0\n");
  auto feed = open();
  EXPECT_DOUBLE_EQ(Feed::replay_length(feed->spec(), small_map()), 3 + 0.5);
  const struct {
    double seconds, airspeed;
  } steps[] = {{0, 1}, {0.4, 1}, {0.1, 2}, {0.5, 3}, {1.9, 3},
               // the times start again (13, then 11.5): played on at once
               {0.1, 5}, {0.4, 5}, {0.1, 6}};
  for (const auto& s : steps) {
    feed->pump(s.seconds, env);
    EXPECT_EQ(env.var(61), s.airspeed) << "after " << s.seconds;
  }
  EXPECT_EQ(feed->status().state, "ended");
  EXPECT_EQ(feed->status().bad, 0u);
}

TEST_F(FileFeed, ReplaysAtTheRateWhenAsked) {
  write("0,1,0\n0,2,0\n0,3,0\n0,4,0\n");
  auto feed = open(4);
  EXPECT_DOUBLE_EQ(Feed::replay_length(feed->spec(), small_map()), 0.75);
  for (double expected : {1, 2, 3, 4, 4}) {
    feed->pump(expected == 1 ? 0 : 0.25, env);
    EXPECT_EQ(env.var(61), expected);
  }
}

TEST_F(FileFeed, PausingStopsTheReplay) {
  write("0,1,0\n1,2,0\n");
  auto feed = open();
  feed->pump(0, env);
  feed->set_paused(true);
  feed->pump(5, env);
  EXPECT_EQ(env.var(61), 1);
  feed->set_paused(false);
  feed->pump(0.9, env);
  EXPECT_EQ(env.var(61), 1);
  feed->pump(0.1, env);
  EXPECT_EQ(env.var(61), 2);
}

TEST_F(FileFeed, FollowsAGrowingFileAndReadsATruncatedOneAgain) {
  write("0,1,0\n");
  auto feed = open();
  feed->pump(0, env);
  EXPECT_EQ(env.var(61), 1);
  write("0.1,2,0\n", std::ios::app);
  feed->pump(0.1, env);
  EXPECT_EQ(env.var(61), 2);
  write("5,7,0\n");  // truncated, then written anew
  feed->pump(0.1, env);
  feed->pump(0.1, env);
  const FeedStatus s = feed->status();
  EXPECT_EQ(s.bad, 1u);
  EXPECT_EQ(s.last_bad_reason, "the file was truncated while read; reading it again from its start");
  EXPECT_EQ(env.var(61), 7);
}

TEST_F(FileFeed, AFileEndingMidLineIsCountedOnceItStopsGrowing) {
  write("0,1,0\n0.1,2");
  auto feed = open();
  feed->pump(0, env);
  feed->pump(0.5, env);
  EXPECT_EQ(feed->status().bad, 0u) << "the line may still be being written";
  feed->pump(0.6, env);
  const FeedStatus s = feed->status();
  EXPECT_EQ(s.bad, 1u);
  EXPECT_EQ(s.last_bad_reason, "the file ends in the middle of a line");
  EXPECT_EQ(s.last_bad_line, "0.1,2");
  EXPECT_EQ(s.state, "ended");
  EXPECT_EQ(env.var(61), 1);
}

TEST_F(FileFeed, AnOverLongLineIsSkippedAndTheNextReadOn) {
  write("0,1,0\n" + std::string(100000, '9') + "\n0,2,0\n");
  auto feed = open();
  feed->pump(0, env);
  const FeedStatus s = feed->status();
  EXPECT_EQ(s.bad, 1u);
  EXPECT_EQ(s.last_bad_reason, "a line longer than 8192 bytes");
  EXPECT_EQ(env.var(61), 2);
}

// A simulator may write into a named pipe: it is read as its writer
// writes, and a frame never waits for it (the server pumps the feed while
// it holds the panel).
TEST_F(FileFeed, ANamedPipeIsReadAsWrittenAndNeverHoldsAFrame) {
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto feed = open();  // no writer yet
  feed->pump(0.1, env);
  EXPECT_EQ(feed->status().state, "waiting");
  const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  feed->pump(0.1, env);  // a writer with nothing written yet
  const std::string line = "0,4,0\n";
  ASSERT_EQ(::write(writer, line.data(), line.size()), ssize_t(line.size()));
  feed->pump(0.1, env);
  EXPECT_EQ(env.var(61), 4);
  feed->pump(0.1, env);  // nothing more: still the last value, not ended
  EXPECT_EQ(env.var(61), 4);
  EXPECT_NE(feed->status().state, "ended");
  EXPECT_THROW(Feed::replay_length(feed->spec(), small_map()), FeedError);
  ::close(writer);
  fs::remove(file);
}

TEST_F(FileFeed, ADeviceOrFolderIsRefusedInOneLine) {
  for (const std::string path : {"/dev/zero", "/tmp"}) {
    try {
      Feed feed(parse_feed_spec(path), small_map());
      ADD_FAILURE() << path << " was accepted";
    } catch (const FeedError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": not a regular file or a named pipe");
    }
  }
}

TEST_F(FileFeed, OnePumpReadsABoundedNumberOfLines) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "0," + std::to_string(i) + ",0\n";
  write(text);
  auto feed = open();
  feed->pump(0, env);
  EXPECT_EQ(feed->status().lines, max_lines_per_pump);
  EXPECT_EQ(env.var(61), double(max_lines_per_pump - 1));
  for (int i = 0; i < 4; ++i) feed->pump(0, env);
  EXPECT_EQ(env.var(61), 999);
}

}  // namespace
}  // namespace gh::feed
