/*
 * Runs the HTTP server: an acceptor on the io_context threads admits each connection under the
 * total and per-address caps and hands it to a Session on its own strand. The Session reads and
 * checks the head, then reads the body, posts the handler to a separate thread pool, and posts the
 * answer back to its strand to be written. `Impl` holds the state they share: the routes, the
 * gate, and the counts and session map under `mutex`. A Session uncounts itself in its destructor.
 * Routes must be registered before start(), because sessions keep pointers into the route vector.
 */
#include "host/server/http_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace gh::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Converts fractional seconds to the steady clock's tick type; for example, 0.05 becomes 50 ms.
std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Length of the valid UTF-8 sequence of a printable character at `p`, or 0.
size_t utf8_length(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n = 0;
  // Printable ASCII is one byte; control bytes below 0x20 and 0x7F fall through with n = 0 and
  // give 0.
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF are not valid lead bytes. A sequence cut off by the end of
  // the text is rejected too.
  if (n == 0 || n > left) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  if (c == 0xC2 && p[1] < 0xA0) return 0;             // C1 controls
  if (c == 0xE0 && p[1] < 0xA0) return 0;             // overlong
  if (c == 0xED && p[1] >= 0xA0) return 0;            // surrogates
  if (c == 0xF0 && p[1] < 0x90) return 0;             // overlong
  if (c == 0xF4 && p[1] >= 0x90) return 0;            // beyond U+10FFFF
  return n;
}

// Lowercases byte by byte in ASCII; it is used to make header names case-insensitive keys.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower((unsigned char)c));
  return out;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // '+' becomes a space in both names and values, as in form encoding.
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) && std::isxdigit((unsigned char)s[i + 2])) {
      out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on '&' and then on the first '='. Because emplace keeps the first value, "a=1&a=2" gives
// a=1.
std::map<std::string, std::string> query_of(std::string_view q) {
  std::map<std::string, std::string> out;
  while (!q.empty()) {
    const size_t amp = q.find('&');
    const std::string_view pair = q.substr(0, amp);
    const size_t eq = pair.find('=');
    const std::string name = percent_decoded(pair.substr(0, eq));
    // A pair without '=' becomes a name with an empty value.
    const std::string value = eq == std::string_view::npos ? "" : percent_decoded(pair.substr(eq + 1));
    out.emplace(name, value);
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return out;
}

// IPv4 clients of a server listening on an IPv6 wildcard arrive as
// ::ffff:a.b.c.d; they are the same clients as a.b.c.d.
std::string peer_text(net::ip::address a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

}  // namespace

std::optional<std::string> peer_form(const std::string& address) {
  beast::error_code ec;
  const net::ip::address a = net::ip::make_address(address, ec);
  if (ec) return std::nullopt;
  return peer_text(a);
}

std::string escaped_line(const std::string& text, size_t limit) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  // The limit is checked before each step, so the output can pass `limit` by the bytes of one
  // character or one \xNN escape.
  while (i < text.size() && out.size() < limit) {
    // Line breaks and tabs become spaces, keeping the text on one line.
    if (p[i] == '\n' || p[i] == '\r' || p[i] == '\t') {
      out += ' ';
      ++i;
      continue;
    }
    const size_t n = utf8_length(p + i, text.size() - i);
    if (n) {
      out.append(text, i, n);
      i += n;
    } else {
      char hex[8];
      // An invalid or control byte, such as 0x07, is written as the four characters "\x07".
      std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
      out += hex;
      ++i;
    }
  }
  // "..." is added only when input bytes are left unread.
  if (i < text.size()) out += "...";
  return out;
}

HttpResponse refusal(int status, const std::string& message) {
  // The message is escaped so that a handler's text cannot break the single status line.
  return HttpResponse{.status = status, .body = "gaugehost: " + escaped_line(message) + "\n"};
}

struct Route {
  Access access;
  std::string method, path;
  // When a pattern is set, it alone decides the match and `path` is empty.
  std::optional<std::regex> pattern;
  HttpServer::Handler handler;
};

class Session;

struct HttpServer::Impl {
  // The pool gets at least one thread even when `handler_threads` is zero or negative.
  explicit Impl(HttpLimits l) : limits(l), pool(size_t(std::max(1, l.handler_threads))) {}

  HttpLimits limits;
  std::vector<Route> routes;
  Gate gate;
  ErrorMapper errors;

  std::mutex mutex;  // the counts and the sessions
  size_t total = 0;
  std::map<std::string, size_t> per_address;
  // Sessions are keyed by raw pointer and held weakly, so the map never keeps a connection alive;
  // `release` removes the entry.
  std::map<Session*, std::weak_ptr<Session>> sessions;
  // Read from the loop threads without the mutex.
  std::atomic<bool> stopping{false};

  // Destroyed in reverse: the pool's and the loop's pending work (holding
  // sessions) goes while the counts above still exist.
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer retry{io};
  net::thread_pool pool;
  std::vector<std::thread> threads;

  // Counts a new connection from `address`. At a cap, the connection that
  // has waited longest for a request it has not finished sending (idle or
  // slow) makes room; if none waits, the new one is refused.
  bool admit(const std::string& address);

  // Called from `~Session`. A zero count is erased so that `per_address` does not grow with every
  // client ever seen.
  void release(Session* s, const std::string& address) {
    std::lock_guard lock(mutex);
    --total;
    if (--per_address[address] == 0) per_address.erase(address);
    sessions.erase(s);
  }

  void accept();
  // The route a request names (its captured groups put in `request`), or null.
  const Route* find(HttpRequest& request) const;
  HttpResponse handle(HttpRequest& request, const Route* route) const;
  bool known_path(const std::string& path) const;
};

// One connection: head, checks, body, answer; again while the client keeps
// the connection. Runs on its own strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The flat buffer's maximum size is head_bytes + body_bytes, which bounds what one connection
  // can hold.
  Session(HttpServer::Impl& server, tcp::socket socket, std::string address)
      : server_(server), limits_(server.limits), stream_(std::move(socket)),
        address_(std::move(address)), buffer_(limits_.head_bytes + limits_.body_bytes),
        timer_(stream_.get_executor()) {}
  // The count goes with the last shared_ptr, including those captured by pending handlers, not
  // when the socket closes.
  ~Session() { server_.release(this, address_); }

  void start() {
    // The socket was accepted on its own strand, so dispatching there runs every read and write on
    // that strand.
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::read_head, shared_from_this()));
  }

  // On the connection's strand, or from stop() once the loop has stopped.
  void close() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  // Closes the connection from another thread, to make room.
  void evict() {
    // Posted because admit() runs on another connection's strand and the socket may only be
    // touched on this one.
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      self->stream_.socket().close(ec);
    });
  }

  const std::string& address() const { return address_; }
  // Since when (steady clock ticks) the connection has waited for a
  // request's head; 0 while it is answered or streams.
  int64_t waiting_since() const { return waiting_since_; }

 private:
  void read_head() {
    // A nonzero value marks the connection as waiting and so evictable. It is atomic because
    // admit() reads it from other threads.
    waiting_since_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // A new parser for each request, because a Beast parser is used once.
    parser_.emplace();
    parser_->header_limit(std::uint32_t(limits_.head_bytes));
    parser_->body_limit(limits_.body_bytes);
    // A single deadline for head and body: read_body() does not reset it, so the whole request
    // must arrive within `request_seconds`.
    stream_.expires_after(seconds(limits_.request_seconds));
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::on_head, shared_from_this()));
  }

  void on_head(beast::error_code ec, size_t) {
    // Once a head is in, the connection is no longer a candidate for eviction.
    waiting_since_ = 0;
    // A client that left or timed out is closed without an answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof)
      return close();
    if (ec == http::error::header_limit) return refuse(refusal(431, "request head too large"));
    if (ec == http::error::body_limit) return refuse(too_large());
    if (ec) return refuse(refusal(400, "bad request: " + ec.message()));

    const auto& msg = parser_->get();
    request_ = HttpRequest{};
    request_.method = std::string(msg.method_string());
    const std::string_view target(msg.target().data(), msg.target().size());
    const size_t q = target.find('?');
    request_.path = std::string(target.substr(0, q));
    // The path stays undecoded and only the query is decoded.
    if (q != std::string_view::npos) request_.query = query_of(target.substr(q + 1));
    size_t fields = 0, lengths = 0, hosts = 0;
    for (const auto& f : msg) {
      ++fields;
      if (f.name() == http::field::content_length) ++lengths;
      if (f.name() == http::field::host) ++hosts;
      // emplace keeps the first of repeated fields.
      request_.headers.emplace(lower(std::string_view(f.name_string().data(), f.name_string().size())),
                               std::string(f.value()));
    }
    keep_alive_ = msg.keep_alive();
    // `header_limit` bounds bytes only, so the number of fields is checked here after the head is
    // read.
    if (fields > limits_.head_fields) return refuse(refusal(431, "too many header fields"));
    if (request_.path.empty() || request_.path[0] != '/') return refuse(refusal(400, "bad request target"));
    // A single field in list form, such as "5, 5", counts as repeated.
    if (lengths > 1 || request_.header("content-length").find(',') != std::string::npos)
      return refuse(refusal(400, "Content-Length given more than once"));
    if (hosts > 1) return refuse(refusal(400, "Host given more than once"));
    if (msg.count(http::field::transfer_encoding))
      return refuse(refusal(411, "request bodies need a Content-Length (no Transfer-Encoding)"));
    if (msg.count(http::field::content_encoding))
      return refuse(refusal(415, "encoded request bodies are not accepted"));
    const auto length = parser_->content_length();
    // The declared length is checked before any body byte is read; the parser's `body_limit` also
    // enforces it during the read.
    if (length && *length > limits_.body_bytes)
      return refuse(too_large());
    request_.peer = address_;
    route_ = server_.find(request_);
    // A request that names no route is still shown to the gate, as class view.
    request_.access = route_ ? route_->access : Access::view;
    if (server_.gate)
      if (std::optional<HttpResponse> refused = server_.gate(request_)) return refuse(std::move(*refused));
    // 100 Continue is sent only after every check and the gate have passed, so a refused client
    // never gets it. `cont` keeps the bytes alive until the write finishes.
    if (beast::iequals(msg[http::field::expect], "100-continue") && length && *length > 0) {
      auto cont = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      net::async_write(stream_, net::buffer(*cont),
                       [self = shared_from_this(), cont](beast::error_code e, size_t) {
                         if (e) return self->close();
                         self->read_body();
                       });
      return;
    }
    read_body();
  }

  void read_body() {
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::on_body, shared_from_this()));
  }

  void on_body(beast::error_code ec, size_t) {
    if (ec == http::error::body_limit) return refuse(too_large());
    // Any other read error, including the request deadline, closes the connection without an
    // answer.
    if (ec) return close();
    request_.body = std::move(parser_->get().body());
    // Frees the parser; read_head() makes a new one.
    parser_.reset();
    stream_.expires_never();  // the handler's time is not the client's
    // The handler runs on the pool so a slow one holds no io thread. No read is outstanding, so
    // `request_` is not touched meanwhile. The answer is posted back because respond() uses the
    // stream.
    net::post(server_.pool, [self = shared_from_this()] {
      HttpResponse response = self->server_.handle(self->request_, self->route_);
      net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->respond(std::move(response));
      });
    });
  }

  HttpResponse too_large() const {
    // Integer division: the default 64 * 1024 bytes reads as "64 KiB".
    return refusal(413, "request too large (at most " + std::to_string(limits_.body_bytes / 1024) + " KiB)");
  }

  // Refused: answered, then the connection is closed, so whatever the
  // client sent after the head is never read as a request.
  void refuse(HttpResponse response) {
    // `closing_` turns off keep-alive and any stream in respond().
    closing_ = true;
    respond(std::move(response));
  }

  void respond(HttpResponse response) {
    // A HEAD is answered with the head alone, never a stream.
    if (request_.method == "HEAD") response.stream = nullptr;
    if (response.stream && !closing_) return start_stream(std::move(response));
    // 11 is HTTP/1.1.
    auto res = std::make_shared<http::response<http::string_body>>(http::status(response.status), 11);
    res->set(http::field::content_type, response.content_type);
    for (const auto& [name, value] : response.headers) res->set(name, value);
    res->body() = std::move(response.body);
    // Content-Length is set from the body before a HEAD clears it, so a HEAD answer carries the
    // length GET would have.
    res->prepare_payload();
    if (request_.method == "HEAD") res->body().clear();
    res->keep_alive(keep_alive_ && !closing_);
    stream_.expires_after(seconds(limits_.write_seconds));
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return self->close();
      // Without keep-alive, the connection lingers before closing; with it, the next request's
      // head is read.
      if (!res->keep_alive()) return self->linger();
      self->read_head();
    });
  }

  // Half-closes and reads what the client is still sending, a bounded
  // amount for a bounded time, so the answer is not lost to a reset.
  void linger() {
    beast::error_code ec;
    // Sends FIN but keeps reading, so unread client bytes do not make the kernel reset the
    // connection before the answer arrives.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream_.expires_after(seconds(1));
    drain();
  }

  void drain() {
    discard_.resize(16 * 1024);
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      // Reads in 16 KiB pieces and stops at an error, EOF, the 1-second deadline, or after more
      // than 256 KiB.
      if (ec || self->drained_ > 256 * 1024) return self->close();
      self->drain();
    });
  }

  void start_stream(HttpResponse response) {
    stream_source_ = std::move(response.stream);
    if (response.stream_poll_seconds > 0) poll_seconds_ = response.stream_poll_seconds;
    // A stream always ends the connection, so the head says chunked and Connection: close.
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " OK\r\nContent-Type: " +
                       response.content_type + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    send_chunk(head + "\r\n");
  }

  void send_chunk(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    stream_.expires_after(seconds(limits_.write_seconds));
    net::async_write(stream_, net::buffer(*data), [self = shared_from_this(), data](beast::error_code ec, size_t) {
      if (ec) return self->close();
      // No deadline while waiting for the next poll; each chunk write sets its own.
      self->stream_.expires_never();
      self->poll_later();
    });
  }

  void poll_later() {
    timer_.expires_after(seconds(poll_seconds_));
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // A cancelled timer, or a server that is stopping, ends the stream by closing it.
      if (ec || self->server_.stopping) return self->close();
      std::string text;
      const bool more = self->stream_source_(text);
      // When the source is done, the zero-length final chunk is written and the connection closes
      // whether or not the write succeeds.
      if (!more) {
        auto end = std::make_shared<std::string>("0\r\n\r\n");
        net::async_write(self->stream_, net::buffer(*end),
                         [self, end](beast::error_code, size_t) { self->close(); });
        return;
      }
      // Empty text sends nothing and polls again.
      if (text.empty()) return self->poll_later();
      char size[20];
      // The chunk size is in hex; 300 bytes gives "12c\r\n".
      std::snprintf(size, sizeof size, "%zx\r\n", text.size());
      self->send_chunk(size + text + "\r\n");
    });
  }

  HttpServer::Impl& server_;
  const HttpLimits limits_;
  beast::tcp_stream stream_;
  std::string address_;
  beast::flat_buffer buffer_;
  net::steady_timer timer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  const Route* route_ = nullptr;  // the routes are fixed before the server starts
  bool keep_alive_ = false, closing_ = false;
  std::function<bool(std::string&)> stream_source_;
  // The server default, which start_stream() replaces when the response gives a positive interval.
  double poll_seconds_ = limits_.stream_poll_seconds;
  std::string discard_;
  size_t drained_ = 0;
  std::atomic<int64_t> waiting_since_{0};
};

bool HttpServer::Impl::admit(const std::string& address) {
  std::shared_ptr<Session> victim;
  {
    std::lock_guard lock(mutex);
    // operator[] may create an entry; it is erased again on refusal.
    const bool address_full = per_address[address] >= limits.connections_per_address;
    if (total >= limits.connections || address_full) {
      // The candidate is the connection with the smallest nonzero `waiting_since`, limited to this
      // address when it is the address that is full. For example, waits since 100 and 50 pick 50.
      int64_t oldest = 0;
      const std::weak_ptr<Session>* chosen = nullptr;
      for (auto& [ptr, weak] : sessions) {
        if (address_full && ptr->address() != address) continue;
        const int64_t since = ptr->waiting_since();
        if (since == 0 || (oldest != 0 && since >= oldest)) continue;
        oldest = since;
        chosen = &weak;
      }
      // Released after the lock: the last reference may be this one.
      if (chosen) victim = chosen->lock();
      if (!victim) {
        if (per_address[address] == 0) per_address.erase(address);
        return false;
      }
    }
    // Counted now; the one making room is uncounted when it goes.
    ++total;
    ++per_address[address];
  }
  if (victim) victim->evict();
  return true;
}

void HttpServer::Impl::accept() {
  // Each accepted socket gets its own strand.
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    // Once stopping, the accept is not re-armed.
    if (stopping || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: try again shortly rather than spin.
      retry.expires_after(std::chrono::milliseconds(100));
      retry.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    beast::error_code peer_error;
    const tcp::endpoint peer = socket.remote_endpoint(peer_error);
    // A peer whose endpoint cannot be read is refused.
    const std::string address = peer_error ? std::string() : peer_text(peer.address());
    if (!peer_error && admit(address)) {
      auto session = std::make_shared<Session>(*this, std::move(socket), address);
      {
        std::lock_guard lock(mutex);
        sessions[session.get()] = session;
      }
      session->start();
    } else {
      socket.close(peer_error);  // over the cap: the client may try again
    }
    // Re-armed after every outcome, so one failure does not stop accepting.
    accept();
  });
}

// Ignores the method; it only tells 405 from 404.
bool HttpServer::Impl::known_path(const std::string& path) const {
  return std::any_of(routes.begin(), routes.end(), [&](const Route& r) {
    return r.pattern ? std::regex_match(path, *r.pattern) : r.path == path;
  });
}

const Route* HttpServer::Impl::find(HttpRequest& request) const {
  // A HEAD matches GET routes; respond() drops the body.
  const std::string method = request.method == "HEAD" ? "GET" : request.method;
  for (const Route& r : routes) {
    if (r.method != method) continue;
    std::smatch m;
    if (r.pattern ? !std::regex_match(request.path, m, *r.pattern) : r.path != request.path) continue;
    request.matches.clear();
    // Group 0, the whole path, is skipped.
    for (size_t i = 1; i < m.size(); ++i) request.matches.push_back(m[i].str());
    return &r;
  }
  return nullptr;
}

HttpResponse HttpServer::Impl::handle(HttpRequest& request, const Route* route) const {
  if (!route) {
    if (known_path(request.path)) return refusal(405, "method not allowed");
    return refusal(404, "not found");
  }
  try {
    return route->handler(request);
  } catch (...) {
    // With no mapper, or for any exception, the client gets a generic 500 and nothing of the
    // exception's text.
    if (errors) return errors(std::current_exception());
    return refusal(500, "internal error");
  }
}

HttpServer::HttpServer(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::route(Access access, const std::string& method, const std::string& path, Handler handler) {
  impl_->routes.push_back({.access = access, .method = method, .path = path, .pattern = std::nullopt, .handler = std::move(handler)});
}

void HttpServer::route_pattern(Access access, const std::string& method, const std::string& pattern,
                               Handler handler) {
  // The regex is compiled here, so a bad pattern throws std::regex_error at registration.
  impl_->routes.push_back({.access = access, .method = method, .path = "", .pattern = std::regex(pattern), .handler = std::move(handler)});
}

void HttpServer::gate(Gate gate) { impl_->gate = std::move(gate); }
void HttpServer::on_error(ErrorMapper mapper) { impl_->errors = std::move(mapper); }

int HttpServer::listen(const std::string& address, int port) {
  const std::string where = address + ":" + std::to_string(port);
  beast::error_code ec;
  const net::ip::address ip = net::ip::make_address(address == "localhost" ? "127.0.0.1" : address, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + " (not an address)");
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec == net::error::address_in_use)
    throw std::runtime_error("cannot listen on " + where + ": the port is in use (another server listens there)");
  if (ec) throw std::runtime_error("cannot listen on " + where + " (" + ec.message() + ")");
  // The bound port is returned, which is the one the OS chose when `port` was 0.
  return a.local_endpoint().port();
}

void HttpServer::start() {
  // The first accept is armed before any thread runs the loop.
  impl_->accept();
  for (int i = 0; i < std::max(1, impl_->limits.io_threads); ++i)
    impl_->threads.emplace_back([this] { impl_->io.run(); });
}

void HttpServer::stop() {
  // exchange makes a second call, such as the destructor's after an explicit stop(), return at
  // once.
  if (impl_->stopping.exchange(true)) return;
  // If the loop stops before this runs, the close at the end covers it.
  net::post(impl_->io, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
  });
  // run() returns on each io thread and pending handlers are not run.
  impl_->io.stop();
  for (std::thread& t : impl_->threads) t.join();
  impl_->threads.clear();
  // Waits for handlers already running on the pool.
  impl_->pool.stop();
  impl_->pool.join();
  // Every connection closed now, not when the process ends.
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& [ptr, weak] : impl_->sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  // The loop has stopped, so close() is called directly rather than posted to the strands.
  for (auto& s : open) s->close();
  beast::error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace gh::server
