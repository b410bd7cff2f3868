/*
 * Decides which peers may change the panel and words what the others are told. parse_control_from
 * turns the --control-from text into a list of addresses in peer form, with duplicates dropped.
 * ClientAccess matches a peer against that list, or against loopback when the list is empty. It
 * builds the refusal line and the page's client JSON from the same control_actions phrase.
 * remote_access_lines builds the start-up warnings and notes from the bind address, that list, the
 * panel source and the feed.
 */
#include "host/server/client_access.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "host/server/http_server.h"
#include "host/server/serve.h"

namespace gh::server {
namespace {

// Duplicates are dropped before this cap is checked, so repeating one address never reaches it,
// while a 65th distinct address throws.
constexpr size_t max_control_addresses = 64;

// What only control clients may do, as the page, the refusals and the
// start-up lines say it.
constexpr const char* control_actions = "set variables, failures, the flight or the feed, or edit the panel file";

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  // The separator goes in only once `out` holds text, so {"a", "b"} gives "a, b" and an empty list
  // gives "".
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

std::vector<std::string> parse_control_from(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // The item runs from `start` to the next comma, or to the end when no comma is left, so "a,b"
    // gives "a" and then "b".
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::optional<std::string> address = peer_form(item);
    // The item that failed is quoted in the message, so the user can see which entry of the list
    // was rejected.
    if (!address)
      throw std::invalid_argument("--control-from: '" + escaped_line(item, 60) +
                                  "' is not an address (a list like 127.0.0.1,192.168.1.20)");
    // Duplicates are compared in peer form, so two spellings that peer_form turns into the same
    // address are kept once.
    if (std::find(out.begin(), out.end(), *address) == out.end()) out.push_back(*address);
    if (out.size() > max_control_addresses)
      throw std::invalid_argument("--control-from: at most " + std::to_string(max_control_addresses) + " addresses");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

ClientAccess::ClientAccess(std::vector<std::string> control_from) : control_from_(std::move(control_from)) {}

bool ClientAccess::may_control(const std::string& peer) const {
  // A non-empty list replaces loopback entirely, so this machine keeps control only if one of its
  // addresses is named.
  if (control_from_.empty()) return is_loopback(peer);
  // This is an exact string match, so `peer` must be in the same form that parse_control_from
  // stores.
  return std::find(control_from_.begin(), control_from_.end(), peer) != control_from_.end();
}

std::string ClientAccess::controllers() const {
  return control_from_.empty() ? "this machine's clients" : joined(control_from_);
}

std::string ClientAccess::refusal(const std::string& peer) const {
  return "refused: " + peer + " may view the panel and click its gauges, not " + control_actions +
         ": that is for " + controllers() + " (serve --control-from ADDR names who may)";
}

nlohmann::json ClientAccess::client_json(const std::string& peer) const {
  const bool control = may_control(peer);
  nlohmann::json out = {{"address", peer}, {"control", control}, {"why", nullptr}};
  if (!control)
    out["why"] = "This page views the panel and clicks its gauges; it cannot " + std::string(control_actions) +
                 ", which is for " + controllers() + " (the server's --control-from option names who may).";
  return out;
}

std::vector<std::string> remote_access_lines(const ServeOptions& options) {
  std::vector<std::string> lines;
  // Only a non-loopback bind lets other machines connect, so only then are the view-and-click
  // warning and the control line printed.
  const bool reachable = !is_loopback(options.bind);
  const bool names_others = std::any_of(options.control_from.begin(), options.control_from.end(),
                                        [](const std::string& a) { return !is_loopback(a); });
  if (reachable) {
    lines.push_back("gaugehost: warning: serving on " + options.bind +
                    ": anyone who can reach this address can view the panel and click its gauges "
                    "(a click does what the gauge's mouse area does)");
    const std::string who = options.control_from.empty() ? "this machine's clients" : joined(options.control_from);
    std::string file;
    if (options.source.single_module) {
      file = "";  // one gauge: no panel file to edit
    } else if (options.source.read_only) {
      file = "; nobody can save the panel file (--read-only)";
    } else {
      const std::string name = std::filesystem::path(options.source.path).filename().string();
      file = "; that includes saving over " + name + " (the file as it was before the first save kept as " +
             name + ".bak; --read-only turns saving off)";
    }
    // The control line is a warning when the list names a non-loopback address, and a note when
    // control stays with this machine.
    lines.push_back(std::string("gaugehost: ") + (names_others ? "warning" : "note") + ": only " + who +
                    " can set variables, failures, the flight or the feed, or read or save the panel file" +
                    (options.control_from.empty() ? " (--control-from ADDR names others)" : " (--control-from)") +
                    file);
  } else if (names_others) {
    // The server is bound to loopback while the list names other machines, so those machines can
    // never connect and the note says so.
    lines.push_back("gaugehost: note: serving on " + options.bind + ": only this machine can connect, whatever "
                    "--control-from names (--bind ADDR serves beyond it)");
  }
  // This warning depends on neither the bind address nor the control list, because a UDP feed on a
  // non-loopback host listens on its own.
  if (options.feed && options.feed->kind == feed::FeedSpec::udp && !options.feed->loopback())
    lines.push_back("gaugehost: warning: the feed listens on " + options.feed->host +
                    " (UDP): anyone who can reach it can set the variables it drives, whatever --control-from says");
  return lines;
}

}  // namespace gh::server
