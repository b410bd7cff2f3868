// The options of the commands a feed can drive (serve, fly): --feed,
// --feed-rate and --feed-map.
#pragma once
#include <optional>
#include <vector>

#include "host/cli/arguments.h"
#include "host/feed/feed.h"

namespace gh::cli {

const std::vector<OptionSpec>& feed_option_specs();
extern const char* const feed_option_help;

// The feed the options name, or nullopt; throws UsageError for a bad one.
std::optional<feed::FeedSpec> feed_spec(const ParsedArguments& parsed);
// The map the options name (default: the shipped FlightGear map).
feed::FeedMap feed_map(const ParsedArguments& parsed);

}  // namespace gh::cli
