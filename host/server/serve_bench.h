// gaugehost serve --bench: a running server's CPU use and the bytes it
// sends to one client that follows the page's protocol (the event stream,
// then the PNG of each gauge it names), first in a static cruise, then
// while the flight plays.
#pragma once
#include <string>

#include "host/server/live_panel.h"

namespace gh::server {

// Prints the figures; returns the exit code.
int run_serve_bench(LivePanel& live, const std::string& host, int port, double seconds);

}  // namespace gh::server
