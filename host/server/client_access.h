// Who may do what on the server. Every client that passes the Host check
// views: the page, the pictures, the state and its event stream, hovering,
// and clicks through the gauges' mouse areas (what a cockpit screen
// needs). Control clients also change the panel: variables, failures, the
// flight, the feed's pause, and the studio's reads and saves of the panel
// file. They are this machine's clients (loopback peers) unless the user
// names the addresses with --control-from; then exactly those.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gh::server {

struct ServeOptions;

// "ADDR[,ADDR…]" as the server compares peers (an IPv4-mapped IPv6 address
// as IPv4); throws std::invalid_argument with one line for anything that is
// not a list of address literals.
std::vector<std::string> parse_control_from(const std::string& text);

class ClientAccess {
 public:
  // `control_from`: addresses in the form parse_control_from gives; empty:
  // the loopback peers (127.0.0.0/8, ::1).
  explicit ClientAccess(std::vector<std::string> control_from = {});

  bool may_control(const std::string& peer) const;
  // The one line a view client gets for a control route (403).
  std::string refusal(const std::string& peer) const;
  // What the page is told about its client: {"address", "control", "why"}
  // ("why" says what a view client cannot do and which option would let it).
  nlohmann::json client_json(const std::string& peer) const;
  // "this machine's clients" or the named addresses.
  std::string controllers() const;

 private:
  std::vector<std::string> control_from_;
};

// The start-up lines (each "gaugehost: warning: ..." or "gaugehost: note: ...")
// that say what clients other than this machine's can do with these options;
// none when only this machine can connect and control.
std::vector<std::string> remote_access_lines(const ServeOptions& options);

}  // namespace gh::server
