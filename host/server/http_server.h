// The HTTP layer under gaugehost serve (Boost.Beast on Asio), with its
// limits kept by construction:
//
// - Framing: a request is read as a head, checked, then (if accepted) its
//   body; one request at a time per connection, so pipelined requests are
//   answered in order. A Transfer-Encoding, a Content-Encoding, a
//   Content-Length given twice or beside chunked, a body over the limit:
//   refused, as is a Host given twice. Every refusal closes the
//   connection, so nothing sent after a refused head is ever parsed as a
//   request.
// - Bounds: the head (request line and header fields, counted together) and
//   the body have fixed limits; a connection holds at most one request's
//   bytes; connections are capped in all and per client address.
// - Time: a whole request (head and body) must arrive within
//   `request_seconds` of the connection starting to wait for it, however
//   the bytes are spread; an answer must be taken within `write_seconds`.
//   Idle and slow connections hold no thread: they wait in the event loop,
//   and handlers run on a small pool of their own.
// - stop() closes every connection and returns at once.
//
// Routes are registered by the caller (serve.cpp keeps them in one place),
// each with its access class; the gate sees a request's class and peer.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gh::server {

struct HttpLimits {
  size_t head_bytes = 16 * 1024;  // request line and header fields together
  size_t head_fields = 100;
  size_t body_bytes = 64 * 1024;
  double request_seconds = 5;     // a whole request, from the first wait for it
  double write_seconds = 5;       // an answer (or one stream message) taken by the client
  size_t connections = 512;
  size_t connections_per_address = 256;
  int io_threads = 2;
  int handler_threads = 4;
  double stream_poll_seconds = 0.05;
};

// Who may use a route. Every route is registered with one, so the gate
// decides from the route, not from a list of paths kept beside it.
enum class Access {
  view,     // every client the gate lets in
  control,  // only the clients the gate trusts to change things
};

struct HttpRequest {
  std::string peer;     // the client's address ("127.0.0.2", "::1"; an IPv4-mapped IPv6 address as IPv4)
  Access access = Access::view;  // the class of the route the request names (view if it names none)
  std::string method;   // HEAD is answered as GET without its body
  std::string path;     // the target before '?', not decoded
  std::map<std::string, std::string> query;  // decoded
  std::map<std::string, std::string> headers;  // lower-case names; the first of repeated fields
  std::string body;
  std::vector<std::string> matches;  // a pattern route's captured groups

  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // An event stream instead of a body: called every poll interval on the
  // connection's schedule; puts the text to send next into its argument
  // (nothing: nothing now) and returns false when the stream ends.
  std::function<bool(std::string&)> stream;
  // How often the stream is polled; 0: the server's stream_poll_seconds.
  double stream_poll_seconds = 0;
};

// Text safe in one line of a status body: valid UTF-8 (other bytes, and
// control characters, as \xNN), at most `limit` bytes.
std::string escaped_line(const std::string& text, size_t limit = 300);

// An address literal as the server reports peers (`HttpRequest::peer`):
// "127.0.0.2", "::1", an IPv4-mapped IPv6 address as IPv4; nullopt for
// anything that is not an address literal.
std::optional<std::string> peer_form(const std::string& address);

// An answer of `status` and the one line "gaugehost: <message>".
HttpResponse refusal(int status, const std::string& message);

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Looks at a request's head (with its peer and its route's access class)
  // before its body is read; an answer refuses the request (and closes the
  // connection).
  using Gate = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
  // Turns an exception a handler threw into an answer.
  using ErrorMapper = std::function<HttpResponse(std::exception_ptr)>;

  explicit HttpServer(HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void route(Access access, const std::string& method, const std::string& path, Handler handler);
  // `pattern` an ECMAScript regular expression for the whole path.
  void route_pattern(Access access, const std::string& method, const std::string& pattern, Handler handler);
  void gate(Gate gate);
  void on_error(ErrorMapper mapper);

  // Listens on `address` (an address literal or localhost) and `port` (0:
  // any free port); returns the port. Throws with one line.
  int listen(const std::string& address, int port);
  // Serves on its own threads until stop().
  void start();
  void stop();

  struct Impl;  // the loop, the connections and the routes

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gh::server
