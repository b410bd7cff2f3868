// The feed's part of the server's interface:
//   GET  /api/feed   {"active": false} without a feed; else its state (waiting,
//                    receiving, bad, stale, paused, ended) and why it is not
//                    receiving, lines per second, counts, the last bad line
//                    and why, why the flight does not play (while not paused),
//                    the variables it drives and every catalogue variable it
//                    does not, with the reason
//   POST /api/feed   {"paused": true|false}; resuming pauses the flight
//                    (control clients only)
#pragma once
#include <nlohmann/json.hpp>

#include "host/feed/feed.h"
#include "host/server/http_server.h"
#include "host/server/live_panel.h"

namespace gh::server {

nlohmann::json feed_json(const feed::Feed* feed);

// Adds the routes; request errors are thrown as BadRequest.
void add_feed_routes(HttpServer& http, LivePanel& live);

}  // namespace gh::server
