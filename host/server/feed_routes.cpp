/*
 * Turns a feed's status into the JSON that the feed routes answer with, and registers those routes
 * on the server. Both routes build that JSON inside `LivePanel::with_feed`, so it is always read
 * through the panel. The POST route also builds it there, after the pause change, so its answer
 * shows the new state.
 */
#include "host/server/feed_routes.h"
#include "host/server/json_answer.h"

#include "host/runtime/host_variables.h"

namespace gh::server {

nlohmann::json feed_json(const feed::Feed* feed) {
  // Without a feed, the answer is this single key and none of the counters.
  if (!feed) return {{"active", false}};
  const feed::FeedStatus s = feed->status();
  const auto name = [](uint32_t number) {
    const HostVariable* v = find_host_variable(number);
    // A variable number that is missing from the host catalogue gets an empty name rather than
    // being dropped.
    return v ? v->name : std::string();
  };
  json driven = json::array(), undriven = json::array();
  for (const feed::DrivenVariable& d : s.driven)
    driven.push_back({{"number", d.variable}, {"name", name(d.variable)}, {"expression", d.expression}});
  for (const feed::UndrivenVariable& u : s.undriven)
    undriven.push_back({{"number", u.variable}, {"name", name(u.variable)}, {"why", u.why}});
  return {{"active", true},
          {"source", s.source},
          {"state", s.state},
          {"why", s.why.empty() ? json(nullptr) : json(s.why)},
          {"paused", feed->paused()},
          {"holds_flight", feed->paused() ? json(nullptr) : json(feed_holds_flight)},
          {"lines", s.lines},
          {"good", s.good},
          {"bad", s.bad},
          {"skipped", s.skipped},
          {"lines_per_second", s.lines_per_second},
          {"since_last_line", s.since_last_line < 0 ? json(nullptr) : json(s.since_last_line)},
          {"last_bad", s.bad ? json{{"line", s.last_bad_line}, {"reason", s.last_bad_reason}} : json(nullptr)},
          {"columns", s.columns},
          {"driven", std::move(driven)},
          {"undriven", std::move(undriven)}};
}

void add_feed_routes(HttpServer& http, LivePanel& live) {
  http.route(Access::view, "GET", "/api/feed", [&live](const HttpRequest&) {
    return send_json(live.with_feed([](feed::Feed* f) { return feed_json(f); }));
  });
  http.route(Access::control, "POST", "/api/feed", [&live](const HttpRequest& req) {
    const json body = parse_body(req);
    // Only a one-key object with a boolean passes; {"paused": true, "x": 1} and {"paused": "yes"}
    // are both refused.
    if (!body.is_object() || body.size() != 1 || !body.contains("paused") || !body["paused"].is_boolean())
      throw BadRequest("expected {\"paused\": true or false}");
    live.pause_feed(body["paused"].get<bool>());
    return send_json(live.with_feed([](feed::Feed* f) { return feed_json(f); }));
  });
}

}  // namespace gh::server
