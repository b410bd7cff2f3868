// JSON request bodies and answers, as every route of the server reads and
// writes them.
#pragma once
#include <string>

#include "host/server/http_server.h"
#include "host/server/live_panel.h"

namespace gh::server {

// One line of JSON; text that is not UTF-8 is replaced, never refused.
std::string dump(const json& j);
// A 200 answer holding `j`, not to be cached.
HttpResponse send_json(const json& j);
// The request's body as JSON; anything the parser refuses (syntax, a number
// out of range) is a BadRequest with one line.
json parse_body(const HttpRequest& req);

}  // namespace gh::server
