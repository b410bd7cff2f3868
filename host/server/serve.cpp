#include "host/server/serve.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include <httplib.h>

#include "host/server/feed_routes.h"
#include "host/server/page_assets.h"
#include "host/server/serve_bench.h"

namespace gh::server {
namespace {

constexpr size_t max_body = 64 * 1024;   // every JSON request is far smaller
constexpr int max_streams = 16;          // open event streams (browser tabs)
constexpr int worker_threads = 48;
constexpr double idle_comment_seconds = 2;  // a closed tab is noticed this soon
constexpr double max_coordinate = 100000;

std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || (unsigned char)c < 0x20) c = ' ';
  if (text.size() > 300) text.resize(300);
  return text;
}

void fail(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content("gaugehost: " + one_line(message) + "\n", "text/plain; charset=utf-8");
}

void send_json(httplib::Response& res, const json& j) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(dump(j), "application/json");
}

json parse_body(const httplib::Request& req) {
  try {
    return json::parse(req.body);
  } catch (const json::parse_error& e) {
    throw BadRequest(std::string("bad JSON: ") + e.what());
  }
}

double coordinate(const json& body, const char* name) {
  if (!body.is_object() || !body.contains(name) || !body[name].is_number())
    throw BadRequest(std::string("expected {\"x\": number, \"y\": number}"));
  const double v = body[name].get<double>();
  if (!std::isfinite(v) || std::fabs(v) > max_coordinate)
    throw BadRequest(std::string(name) + " is out of range");
  return v;
}

double query_coordinate(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) throw BadRequest(std::string("missing ") + name);
  const std::string text = req.get_param_value(name);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(v) || std::fabs(v) > max_coordinate)
    throw BadRequest(std::string("bad ") + name);
  return v;
}

// Host header values this server answers to: the bound address and, on the
// loopback, the loopback names; with a wildcard bind any address literal.
// A name other than localhost is refused, which stops DNS rebinding: a page
// from elsewhere that points its name at this machine still sends its name.
class HostCheck {
 public:
  HostCheck(std::string bind, int port) : bind_(std::move(bind)), port_(port) {}

  bool allowed(const std::string& host_header) const {
    std::string host = host_header, port;
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (port != std::to_string(port_)) return false;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == bind_) return true;
    if (is_loopback(bind_) || wildcard()) {
      if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
    }
    return wildcard() && address_literal(host);
  }

 private:
  bool wildcard() const { return bind_ == "0.0.0.0" || bind_ == "::"; }
  static bool address_literal(const std::string& h) {
    return !h.empty() && std::all_of(h.begin(), h.end(), [](char c) {
      return std::isdigit((unsigned char)c) || c == '.' || c == ':' || std::isxdigit((unsigned char)c);
    }) && h.find_first_of(".:") != std::string::npos;
  }
  std::string bind_;
  int port_;
};

class Server {
 public:
  Server(LivePanel& live, const ServeOptions& options) : live_(live), options_(options) {}

  // Binds (throws with one line); returns the port.
  int bind() {
    http_.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
    http_.set_payload_max_length(max_body);
    http_.set_keep_alive_timeout(2);
    http_.set_read_timeout(5, 0);
    http_.set_write_timeout(5, 0);
    routes();
    const int port = options_.port == 0 ? http_.bind_to_any_port(options_.bind)
                                        : (http_.bind_to_port(options_.bind, options_.port) ? options_.port : -1);
    if (port <= 0)
      throw std::runtime_error("cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
                               " (address in use or not this machine's)");
    hosts_ = std::make_unique<HostCheck>(options_.bind, port);
    return port;
  }

  void run() { http_.listen_after_bind(); }

  void stop() {
    stopping_ = true;
    http_.stop();
  }

 private:
  void routes() {
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!hosts_->allowed(req.get_header_value("Host"))) {
        fail(res, 403, "refused: Host '" + req.get_header_value("Host").substr(0, 80) +
                           "' is not this server's address");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method == "POST") {
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && !(origin.rfind("http://", 0) == 0 && hosts_->allowed(origin.substr(7)))) {
          fail(res, 403, "refused: request from another site (" + origin.substr(0, 80) + ")");
          return httplib::Server::HandlerResponse::Handled;
        }
        // The body is read after this handler: a chunked body has no length
        // to check up front, so it is refused.
        if (!req.has_header("Content-Length")) {
          fail(res, 411, "POST bodies need a Content-Length");
          return httplib::Server::HandlerResponse::Handled;
        }
        const std::string length = req.get_header_value("Content-Length");
        if (length.empty() || length.size() > 9 ||
            !std::all_of(length.begin(), length.end(), ::isdigit) || std::stoul(length) > max_body) {
          fail(res, 413, "request too large (at most " + std::to_string(max_body / 1024) + " KiB)");
          return httplib::Server::HandlerResponse::Handled;
        }
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
          fail(res, 415, "POST bodies must be application/json");
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      const char* what = res.status == 404   ? "not found"
                         : res.status == 413 ? "request too large"
                         : res.status == 414 ? "request line too long"
                                             : "bad request";
      fail(res, res.status, what);
    });
    http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      try {
        std::rethrow_exception(ep);
      } catch (const BadRequest& e) {
        fail(res, 400, e.what());
      } catch (const std::exception& e) {
        fail(res, 500, e.what());
      } catch (...) {
        fail(res, 500, "internal error");
      }
    });

    for (const char* path : {"/", "/app.js", "/style.css"})
      http_.Get(path, [](const httplib::Request& req, httplib::Response& res) {
        const PageAsset* asset = page_asset(req.path);
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(std::string(asset->body), asset->content_type);
      });
    http_.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
      send_json(res, live_.state());
    });
    http_.Post("/api/vars", [this](const httplib::Request& req, httplib::Response& res) {
      send_json(res, live_.set_vars(parse_body(req)));
    });
    http_.Post("/api/failures", [this](const httplib::Request& req, httplib::Response& res) {
      send_json(res, live_.set_failures(parse_body(req)));
    });
    http_.Post("/api/flight", [this](const httplib::Request& req, httplib::Response& res) {
      send_json(res, live_.flight(parse_body(req)));
    });
    http_.Post("/api/click", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = parse_body(req);
      send_json(res, live_.click(coordinate(body, "x"), coordinate(body, "y")));
    });
    http_.Get("/api/hover", [this](const httplib::Request& req, httplib::Response& res) {
      send_json(res, live_.hover(query_coordinate(req, "x"), query_coordinate(req, "y")));
    });
    http_.Get("/api/frame.png", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(live_.panel_png(), "image/png");
    });
    http_.Get(R"(/api/gauge/(\d{1,4})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      uint64_t version = 0;
      try {
        const std::string png = live_.gauge_png(std::stoul(req.matches[1].str()), version);
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Gauge-Version", std::to_string(version));
        res.set_content(png, "image/png");
      } catch (const std::out_of_range&) {
        fail(res, 404, "no such gauge");
      }
    });
    http_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });
    add_feed_routes(http_, live_);
  }

  // One Server-Sent Events stream: a message whenever something this
  // client has not seen changed, an idle comment every few seconds (which
  // is how a closed tab is noticed), nothing else.
  void events(httplib::Response& res) {
    if (++streams_ > max_streams) {
      --streams_;
      fail(res, 503, "too many open pages");
      return;
    }
    auto view = std::make_shared<ClientView>();
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, view](size_t, httplib::DataSink& sink) {
          std::string message;
          {
            std::unique_lock lock(live_.mutex());
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::duration<double>(idle_comment_seconds);
            json change = live_.changes(*view);
            while (change.empty() && !stopping_ && std::chrono::steady_clock::now() < until) {
              live_.wait_for_frame(lock, 0.5);
              change = live_.changes(*view);
            }
            if (stopping_) return false;
            message = change.empty() ? ": idle\n\n" : "data: " + dump(change) + "\n\n";
          }
          return sink.is_writable() && sink.write(message.data(), message.size());
        },
        [this](bool) { --streams_; });
  }

  LivePanel& live_;
  const ServeOptions& options_;
  httplib::Server http_;
  std::unique_ptr<HostCheck> hosts_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> streams_{0};
};

// Host frames at a steady rate until told to stop. A frame that starts more
// than half a period after its time counts as late; the schedule then
// starts again from now rather than catching up in a burst.
class FrameLoop {
 public:
  FrameLoop(LivePanel& live, double fps) : live_(live), period_(1.0 / fps) {
    thread_ = std::thread([this] { run(); });
  }
  ~FrameLoop() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(period_));
    auto next = clock::now();
    while (!stop_) {
      const auto start = clock::now();
      const bool late = start - next > period / 2;
      if (late) next = start;
      live_.step(period_);
      live_.note_frame_timing(std::chrono::duration<double, std::milli>(clock::now() - start).count(), late);
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  LivePanel& live_;
  double period_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

}  // namespace

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

int serve(const ServeOptions& options) {
  // A handler, not a blocked mask: the emulator resets the signal mask of
  // threads that run module code, so any thread may take the signal.
  struct sigaction stop {};
  stop.sa_handler = request_stop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  LivePanel live(options.source, options.width, options.flight, options.flight_name, options.start_vars);
  if (options.feed) {
    auto feed = std::make_unique<feed::Feed>(*options.feed, options.feed_map);
    std::printf("feed: %s\n", feed->status().source.c_str());
    if (!options.feed->loopback())
      std::fprintf(stderr, "gaugehost: warning: the feed listens on %s: anyone who can reach it can "
                           "drive the panel\n", options.feed->host.c_str());
    live.attach_feed(std::move(feed));
  }
  Server server(live, options);
  const int port = server.bind();
  const std::string host = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  if (!is_loopback(options.bind))
    std::fprintf(stderr,
                 "gaugehost: warning: serving on %s: anyone who can reach this address can "
                 "drive the panel\n", options.bind.c_str());
  std::printf("serving %s on %s (Ctrl-C stops)\n", options.source.path.c_str(), url.c_str());
  std::fflush(stdout);

  std::thread http_thread([&server] { server.run(); });
  int code = 0;
  {
    FrameLoop frames(live, options.fps);
    if (options.bench) {
      code = run_serve_bench(live, "127.0.0.1", port, options.bench_seconds);
    } else {
      while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::printf("stopping\n");
    }
    server.stop();
    http_thread.join();
  }
  std::fflush(stdout);
  return code;
}

}  // namespace gh::server
