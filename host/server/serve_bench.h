// gaugehost serve --bench: a running server's CPU use and the bytes it
// sends to one client that follows the page's protocol (the event stream,
// then the PNG of each gauge it names), first in a static cruise, then
// while the flight plays; then the same for cockpit displays (the display
// stream, each picture once), several at once.
#pragma once
#include <string>

#include "host/server/live_panel.h"

namespace gh::server {

struct BenchOptions {
  double seconds = 10;  // per phase
  int displays = 4;     // cockpit displays in the display phases (0: none)
  bool json = false;    // one JSON object instead of the table
};

// The screen size the display phases stand for (it costs the server
// nothing: displays draw themselves).
inline constexpr int display_width = 2560, display_height = 1440;

// Prints the figures; returns the exit code.
int run_serve_bench(LivePanel& live, const std::string& host, int port, const BenchOptions& options);

}  // namespace gh::server
