/*
 * Turns the --feed, --feed-rate and --feed-map options of feed-driven commands into a feed
 * description and a column-to-variable map. feed_spec checks that the options fit together and
 * converts feed parser errors into UsageError, so they are reported as bad arguments. feed_map
 * falls back to the shipped default map when no map is named.
 */
#include "host/cli/feed_options.h"

#include "host/cli/numbers.h"

namespace gh::cli {

const std::vector<OptionSpec>& feed_option_specs() {
  static const std::vector<OptionSpec> specs = {
      {.name = "--feed"}, {.name = "--feed-rate"}, {.name = "--feed-map"}};
  return specs;
}

const char* const feed_option_help =
    "  --feed SOURCE    drive the variables from simulator lines: udp:PORT or\n"
    "                   udp:ADDRESS:PORT (listens on 127.0.0.1 unless an\n"
    "                   address is named), or a file replayed at its own pace\n"
    "                   from its time column (host/feed/README.md)\n"
    "  --feed-rate R    replay a file at R lines a second instead (the default\n"
    "                   for a file without times: 10)\n"
    "  --feed-map MAP   the map from columns to variables (default: the shipped\n"
    "                   FlightGear map, `gaugehost feed flightgear-map`)\n";

std::optional<feed::FeedSpec> feed_spec(const ParsedArguments& parsed) {
  // Without --feed the other two options have nothing to act on, so naming them alone is an error
  // rather than being ignored.
  if (!parsed.has("--feed")) {
    if (parsed.has("--feed-rate") || parsed.has("--feed-map"))
      throw UsageError("--feed-rate and --feed-map need --feed");
    return std::nullopt;
  }
  feed::FeedSpec spec;
  try {
    spec = feed::parse_feed_spec(parsed.value_or("--feed", ""));
  } catch (const feed::FeedError& e) {
    throw UsageError(e.what());
  }
  if (parsed.has("--feed-rate")) {
    if (spec.kind != feed::FeedSpec::file) throw UsageError("--feed-rate applies to a file");
    spec.rate = parse_real(parsed.value_or("--feed-rate", ""), "--feed-rate");
    // The test is written negated so that a NaN rate also fails. For example, 0, -1 and 10001 are
    // rejected, while 0.5 and 10000 pass.
    if (!(spec.rate > 0 && spec.rate <= 10000)) throw UsageError("--feed-rate must be above 0 and at most 10000");
  }
  return spec;
}

feed::FeedMap feed_map(const ParsedArguments& parsed) {
  if (!parsed.has("--feed-map")) return feed::flightgear_map();
  return feed::load_feed_map(parsed.value_or("--feed-map", ""));
}

}  // namespace gh::cli
