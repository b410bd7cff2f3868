// Which peers control: the addresses as the server reports them (peer_form,
// as a connection's address is written) against the loopback default and
// a --control-from list.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/server/client_access.h"
#include "host/server/http_server.h"

namespace gh::server {
namespace {

// Each peer goes through peer_form first, as a connection's address would, and is then checked
// twice: against the default, which lets the whole 127/8 range, ::1 and IPv4-mapped loopback
// control, and against a list.
TEST(ClientAccess, LoopbackPeersControlUnlessTheListNamesOthers) {
  const ClientAccess loopback;
  const ClientAccess listed(parse_control_from("127.0.0.1,192.168.1.20,fe80::1"));
  const struct {
    const char* peer;
    bool by_default, by_list;
  } cases[] = {
      {"127.0.0.1", true, true},
      {"127.0.0.2", true, false},
      {"127.255.255.254", true, false},
      {"::1", true, false},
      {"::ffff:127.0.0.2", true, false},        // an IPv4 client of an IPv6 wildcard
      {"::ffff:127.0.0.1", true, true},
      {"::ffff:192.168.1.20", false, true},
      {"192.168.1.20", false, true},
      {"192.168.1.21", false, false},
      {"128.0.0.1", false, false},
      {"0.0.0.0", false, false},
      {"::", false, false},
      {"fe80:0:0::1", false, true},             // written another way
      {"10.127.0.1", false, false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> peer = peer_form(c.peer);
    // ASSERT here leaves the whole test at the first peer peer_form rejects, because the two
    // checks below need a value.
    ASSERT_TRUE(peer) << c.peer;
    EXPECT_EQ(loopback.may_control(*peer), c.by_default) << c.peer;
    EXPECT_EQ(listed.may_control(*peer), c.by_list) << c.peer;
  }
  // A connection whose address could not be read controls nothing.
  EXPECT_FALSE(loopback.may_control(""));
  // An empty peer is refused both with and without a list.
  EXPECT_FALSE(listed.may_control(""));
}

// Every text that is not a comma-separated list of bare addresses must throw. Empty items, spaces,
// prefixes, names, brackets and out-of-range octets are all refused.
TEST(ClientAccess, TheListIsAddressesOnly) {
  for (const char* bad : {"", "localhost", "127.0.0.1,", ",127.0.0.1", "127.0.0.1 ", "192.168.1.0/24",
                          "127.0.0.1;rm -rf", "example.org", "256.0.0.1", "[::1]"}) {
    try {
      parse_control_from(bad);
      // ADD_FAILURE rather than FAIL, so the loop goes on to test the remaining texts.
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("--control-from"), std::string::npos) << e.what();
      // The message must name the option and stay on one line.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(parse_control_from("::ffff:10.0.0.5,10.0.0.5,::1"), (std::vector<std::string>{"10.0.0.5", "::1"}));
}

TEST(ClientAccess, TheRefusalAndThePageNameTheOption) {
  const ClientAccess loopback;
  EXPECT_NE(loopback.refusal("192.168.1.21").find("--control-from"), std::string::npos);
  EXPECT_NE(loopback.refusal("192.168.1.21").find("this machine's clients"), std::string::npos);
  const nlohmann::json view = loopback.client_json("192.168.1.21");
  EXPECT_EQ(view["control"], false);
  EXPECT_NE(view["why"].get<std::string>().find("--control-from"), std::string::npos);
  // A peer that may control gets a null "why".
  EXPECT_TRUE(loopback.client_json("127.0.0.1")["why"].is_null());
  // Under a list, the refusal names the listed addresses, even for 127.0.0.1.
  EXPECT_NE(ClientAccess(parse_control_from("10.0.0.5")).refusal("127.0.0.1").find("for 10.0.0.5 "),
            std::string::npos);
}

}  // namespace
}  // namespace gh::server
