// gaugehost serve: the panel live in a browser.
//
// A small HTTP server (http_server.h) runs a LivePanel at a steady frame rate
// and serves the page (built into the binary), a JSON interface and the
// gauges' pictures. The page listens to one Server-Sent Events stream that
// names the gauges whose pictures changed; it then asks for those gauges'
// PNGs only. Unchanged gauges cost nothing on the wire.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/feed/feed.h"
#include "host/panel/scenario.h"
#include "host/server/live_panel.h"

namespace gh::server {

struct ServeOptions {
  PanelSource source;
  std::string bind = "127.0.0.1";
  // Who may change the panel (client_access.h): these peer addresses
  // (parse_control_from's form); empty: this machine's clients.
  std::vector<std::string> control_from;
  int port = 8080;       // 0: any free port (the URL printed says which)
  int width = 0;         // panel pixels; 0: from the window size
  double fps = 18;
  Scenario flight;
  std::string flight_name;
  std::map<uint32_t, double> start_vars;
  std::optional<feed::FeedSpec> feed;  // lines written into the variables
  feed::FeedMap feed_map;
  bool bench = false;    // measure CPU and bytes to one client, then stop
  double bench_seconds = 10;
  int bench_displays = 4;  // cockpit displays in the bench's display phases
  bool bench_json = false; // the bench's figures as one JSON object
};

// True for 127.0.0.0/8, ::1 and localhost.
bool is_loopback(const std::string& host);

// Runs until SIGINT or SIGTERM (or the bench ends); returns the exit code.
// Throws with one line if the panel cannot be loaded or the address bound.
int serve(const ServeOptions& options);

}  // namespace gh::server
