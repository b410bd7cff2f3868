// gaugehost feed: the shipped FlightGear map and the protocol file that
// makes FlightGear send its columns.
#include <cstdio>

#include "host/cli/arguments.h"
#include "host/cli/command.h"
#include "host/feed/feed_map.h"

namespace gh::cli {
namespace {

const std::string usage =
    "usage: gaugehost feed flightgear-protocol [--map MAP] > PROTOCOL.xml\n"
    "       gaugehost feed flightgear-map > MAP\n"
    "\n"
    "A feed drives the panel's host variables from a simulator's lines\n"
    "(`serve --feed`, `fly --feed`) through a map: the columns the lines carry\n"
    "and each variable as an expression of them (host/feed/README.md).\n"
    "\n"
    "  flightgear-protocol  FlightGear's generic-protocol file sending exactly\n"
    "                       the map's columns (default: the shipped map). Save it\n"
    "                       as DIR/Protocol/gaugehost.xml and start FlightGear with\n"
    "                       --data=DIR --generic=socket,out,10,127.0.0.1,5500,udp,gaugehost\n"
    "  flightgear-map       the shipped FlightGear map, to edit and pass back with\n"
    "                       --feed-map\n"
    "\n"
    "options:\n"
    "  --map MAP        the map to write the protocol for\n";

// Exactly one positional is required, naming the subcommand; both known subcommands write their
// text to standard output and return 0, and any other word is a usage error.
int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed = parse_arguments(args, {{.name = "--map"}}, 1, 1);
  const std::string& what = parsed.positionals[0];
  if (what == "flightgear-map") {
    // --map is refused here rather than ignored, since the shipped map is written as it is and no
    // other map is read.
    if (parsed.has("--map")) throw UsageError("--map applies to flightgear-protocol");
    std::fputs(feed::flightgear_map_text().c_str(), stdout);
    return 0;
  }
  if (what == "flightgear-protocol") {
    // With --map the protocol sends the columns of the loaded map file; without it, those of the
    // shipped map, so by default it matches what flightgear-map prints.
    const feed::FeedMap map = parsed.has("--map") ? feed::load_feed_map(parsed.value_or("--map", ""))
                                                  : feed::flightgear_map();
    std::fputs(feed::flightgear_protocol(map).c_str(), stdout);
    return 0;
  }
  // The unknown word is cut to its first 40 characters, so a long argument cannot stretch the
  // message.
  throw UsageError("unknown feed command '" + what.substr(0, 40) +
                   "' (flightgear-protocol or flightgear-map)");
}

const CommandRegistration registration({
    .name = "feed",
    .summary = "the FlightGear map and protocol for a feed",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
