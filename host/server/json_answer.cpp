/*
 * Turns JSON into compact one-line response bodies, wraps them in uncacheable 200 answers, and
 * turns request bodies the parser refuses into a BadRequest carrying its message.
 */
#include "host/server/json_answer.h"

namespace gh::server {

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

HttpResponse send_json(const json& j) {
  return HttpResponse{.status = 200, .content_type = "application/json", .body = dump(j),
                      .headers = {{"Cache-Control", "no-store"}}};
}

json parse_body(const HttpRequest& req) {
  try {
    return json::parse(req.body);
  } catch (const json::exception& e) {
    throw BadRequest(std::string("bad JSON: ") + e.what());
  }
}

}  // namespace gh::server
