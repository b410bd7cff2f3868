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

#include "host/server/client_access.h"
#include "host/server/feed_routes.h"
#include "host/server/http_server.h"
#include "host/server/json_answer.h"
#include "host/server/page_assets.h"
#include "host/server/serve_bench.h"

namespace gh::server {
namespace {

constexpr int max_streams = 16;          // open event streams (browser tabs)
constexpr int max_display_streams = 64;  // open cockpit displays
// A display's stream is looked at this often, so each host frame (every
// 55 ms at 18 a second) reaches it before the next one is made.
constexpr double display_poll_seconds = 0.04;
// Pictures and backgrounds are named by the panel's generation: the same
// URL is always the same picture.
const std::pair<std::string, std::string> kept_for_good{"Cache-Control", "public, max-age=31536000, immutable"};
constexpr double idle_comment_seconds = 2;  // a closed tab is noticed this soon
constexpr double max_coordinate = 100000;

double coordinate(const json& body, const char* name) {
  if (!body.is_object() || !body.contains(name) || !body[name].is_number())
    throw BadRequest(std::string("expected {\"x\": number, \"y\": number}"));
  const double v = body[name].get<double>();
  if (!std::isfinite(v) || std::fabs(v) > max_coordinate)
    throw BadRequest(std::string(name) + " is out of range");
  return v;
}

double query_coordinate(const HttpRequest& req, const char* name) {
  const auto it = req.query.find(name);
  if (it == req.query.end()) throw BadRequest(std::string("missing ") + name);
  const std::string& text = it->second;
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
  Server(LivePanel& live, const ServeOptions& options)
      : live_(live), options_(options), access_(options.control_from) {}

  // Binds (throws with one line); returns the port.
  int bind() {
    const int port = http_.listen(options_.bind, options_.port);
    hosts_ = std::make_unique<HostCheck>(options_.bind, port);
    http_.gate([this](const HttpRequest& req) { return refused(req); });
    http_.on_error(error_answer);
    routes();
    return port;
  }

  void run() { http_.start(); }

  void stop() {
    stopping_ = true;
    http_.stop();
  }

 private:
  // Every route the server answers, in one place, each with who may use
  // it (client_access.h): view routes are what a cockpit screen needs,
  // control routes change the panel or read and save its file.
  void routes() {
    constexpr Access view = Access::view, control = Access::control;
    for (const char* path : {"/", "/app.js", "/editor.js", "/style.css", "/display", "/display.js", "/draw.js"})
      http_.route(view, "GET", path, [](const HttpRequest& req) {
        const PageAsset* asset = page_asset(req.path);
        return HttpResponse{.status = 200, .content_type = asset->content_type, .body = std::string(asset->body),
                            .headers = {{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}}};
      });
    http_.route(view, "GET", "/api/state", [this](const HttpRequest& req) {
      json state = live_.state();
      state["client"] = access_.client_json(req.peer);
      // Where the user keeps the panel file is no business of a screen.
      if (!access_.may_control(req.peer)) state["panel"].erase("path");
      return send_json(state);
    });
    http_.route(control, "POST", "/api/vars", [this](const HttpRequest& req) {
      return send_json(live_.set_vars(parse_body(req)));
    });
    http_.route(control, "POST", "/api/failures", [this](const HttpRequest& req) {
      return send_json(live_.set_failures(parse_body(req)));
    });
    http_.route(control, "POST", "/api/flight", [this](const HttpRequest& req) {
      return send_json(live_.flight(parse_body(req)));
    });
    http_.route(view, "POST", "/api/click", [this](const HttpRequest& req) {
      const json body = parse_body(req);
      return send_json(live_.click(coordinate(body, "x"), coordinate(body, "y")));
    });
    http_.route(view, "GET", "/api/hover", [this](const HttpRequest& req) {
      return send_json(live_.hover(query_coordinate(req, "x"), query_coordinate(req, "y")));
    });
    http_.route(view, "GET", "/api/frame.png", [this](const HttpRequest&) {
      return HttpResponse{.status = 200, .content_type = "image/png", .body = live_.panel_png(),
                          .headers = {{"Cache-Control", "no-store"}}};
    });
    http_.route_pattern(view, "GET", R"(/api/gauge/(\d{1,4})\.png)", [this](const HttpRequest& req) {
      uint64_t version = 0;
      try {
        std::string png = live_.gauge_png(std::stoul(req.matches[0]), version);
        return HttpResponse{.status = 200, .content_type = "image/png", .body = std::move(png),
                            .headers = {{"Cache-Control", "no-store"}, {"X-Gauge-Version", std::to_string(version)}}};
      } catch (const std::out_of_range&) {
        return refusal(404, "no such gauge");
      }
    });
    http_.route(view, "GET", "/api/events", [this](const HttpRequest& req) { return events(req); });
    http_.route(view, "GET", "/api/board.png", [this](const HttpRequest&) {
      return HttpResponse{.status = 200, .content_type = "image/png", .body = live_.board_png(),
                          .headers = {{"Cache-Control", "no-store"}}};
    });
    // Cockpit displays (view routes): the states stream, the pictures and
    // backgrounds by generation, the font files the scene names.
    http_.route(view, "GET", "/api/display/events", [this](const HttpRequest& req) { return display_events(req); });
    http_.route_pattern(view, "GET", R"(/api/picture/(\d{1,20})/(\d{1,4})/(\d{1,10})/([0-3])\.png)",
                        [this](const HttpRequest& req) {
      try {
        return HttpResponse{.status = 200, .content_type = "image/png",
                            .body = live_.picture_png(std::stoull(req.matches[0]), std::stoul(req.matches[1]),
                                                      uint32_t(std::stoull(req.matches[2])), std::stoi(req.matches[3])),
                            .headers = {kept_for_good}};
      } catch (const std::out_of_range&) {
        return refusal(404, "no such picture (the panel may have been reloaded)");
      }
    });
    http_.route_pattern(view, "GET", R"(/api/display/background/(\d{1,20})/(\d{1,3})\.png)", [this](const HttpRequest& req) {
      try {
        return HttpResponse{.status = 200, .content_type = "image/png",
                            .body = live_.display_background_png(std::stoull(req.matches[0]), std::stoul(req.matches[1])),
                            .headers = {kept_for_good}};
      } catch (const std::out_of_range&) {
        return refusal(404, "no such background (the panel may have been reloaded)");
      }
    });
    http_.route_pattern(view, "GET", R"(/api/font/(\d{1,3}))", [this](const HttpRequest& req) {
      try {
        auto [bytes, type] = live_.font_file(std::stoul(req.matches[0]));
        return HttpResponse{.status = 200, .content_type = type, .body = std::move(bytes),
                            .headers = {{"Cache-Control", "no-cache"}}};
      } catch (const std::out_of_range&) {
        return refusal(404, "no such font");
      }
    });
    add_feed_routes(http_, live_);
    // The panel studio: the served panel file and nothing else. Only the
    // studio uses the module list, its thumbnails and the windows'
    // backgrounds (loading the gauge folder's modules runs their code), so
    // they are the studio's: control.
    http_.route(control, "GET", "/api/panel-file", [this](const HttpRequest&) { return send_json(live_.panel_file()); });
    http_.route(control, "POST", "/api/panel-file", [this](const HttpRequest& req) {
      json answer = live_.save_panel_file(parse_body(req));
      HttpResponse res = send_json(answer);
      res.status = answer["status"].get<int>();
      answer.erase("status");
      res.body = dump(answer);
      return res;
    });
    http_.route(control, "POST", "/api/panel-file/check", [this](const HttpRequest& req) {
      return send_json(live_.check_panel_edit(parse_body(req)));
    });
    http_.route(control, "GET", "/api/modules", [this](const HttpRequest&) { return send_json(live_.modules()); });
    http_.route_pattern(control, "GET", R"(/api/module/(\d{1,4})\.png)", [this](const HttpRequest& req) {
      try {
        return HttpResponse{.status = 200, .content_type = "image/png",
                            .body = live_.module_png(std::stoul(req.matches[0]))};
      } catch (const std::out_of_range&) {
        return refusal(404, "no such module");
      }
    });
    http_.route_pattern(control, "GET", R"(/api/background/(\d{1,3})\.png)", [this](const HttpRequest& req) {
      try {
        return HttpResponse{.status = 200, .content_type = "image/png",
                            .body = live_.background_png(std::stoul(req.matches[0])),
                            .headers = {{"Cache-Control", "no-store"}}};
      } catch (const std::out_of_range&) {
        return refusal(404, "no such window");
      }
    });
  }

  // The checks on a request's head, before its body is read.
  std::optional<HttpResponse> refused(const HttpRequest& req) const {
    if (!hosts_->allowed(req.header("host")))
      return refusal(403, "refused: Host '" + req.header("host").substr(0, 80) + "' is not this server's address");
    if (req.access == Access::control && !access_.may_control(req.peer)) return refusal(403, access_.refusal(req.peer));
    if (req.method == "GET" || req.method == "HEAD") return std::nullopt;
    if (req.method != "POST") return refusal(405, "method not allowed (GET or POST)");
    const std::string origin = req.header("origin");
    if (!origin.empty() && !(origin.rfind("http://", 0) == 0 && hosts_->allowed(origin.substr(7))))
      return refusal(403, "refused: request from another site (" + origin.substr(0, 80) + ")");
    if (!req.headers.count("content-length")) return refusal(411, "POST bodies need a Content-Length");
    // A plain form from another site cannot send this type without asking first.
    if (req.header("content-type").rfind("application/json", 0) != 0)
      return refusal(415, "POST bodies must be application/json");
    return std::nullopt;
  }

  static HttpResponse error_answer(std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const BadRequest& e) {
      return refusal(400, e.what());
    } catch (const Forbidden& e) {
      return refusal(403, e.what());
    } catch (const Conflict& e) {
      return refusal(409, e.what());
    } catch (const std::exception& e) {
      return refusal(500, std::string("internal error: ") + e.what());
    } catch (...) {
      return refusal(500, "internal error");
    }
  }

  // One Server-Sent Events stream: a message whenever something this
  // client has not seen changed, an idle comment every few seconds (which
  // is how a closed tab is noticed), nothing else.
  // An event stream's slot among `count` (at most `most`): the answer to a
  // HEAD, which learns what a stream would be and takes no slot, or to one
  // too many; otherwise `open` counts the stream until the connection lets
  // go of it.
  std::optional<HttpResponse> stream_slot(const HttpRequest& req, std::atomic<int>& count, int most,
                                          const char* too_many, std::shared_ptr<void>& open) {
    if (req.method == "HEAD")
      return HttpResponse{.status = 200, .content_type = "text/event-stream", .headers = stream_headers()};
    if (++count > most) {
      --count;
      return refusal(503, too_many);
    }
    open = std::shared_ptr<void>(nullptr, [&count](void*) { --count; });
    return std::nullopt;
  }
  static std::vector<std::pair<std::string, std::string>> stream_headers() {
    return {{"Cache-Control", "no-store"}, {"X-Accel-Buffering", "no"}};
  }

  HttpResponse events(const HttpRequest& req) {
    std::shared_ptr<void> open;
    if (auto answer = stream_slot(req, streams_, max_streams, "too many open pages", open)) return *answer;
    auto view = std::make_shared<ClientView>();
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return HttpResponse{
        .status = 200,
        .content_type = "text/event-stream",
        .headers = stream_headers(),
        .stream = [this, open, view, last](std::string& message) {
          if (stopping_) return false;
          json change;
          {
            // Polled on the event loop: a busy panel (a frame, a reload)
            // is asked again next time rather than waited for.
            std::unique_lock lock(live_.mutex(), std::try_to_lock);
            if (!lock.owns_lock()) return true;
            change = live_.changes(*view);
          }
          const auto now = std::chrono::steady_clock::now();
          if (!change.empty()) message = "data: " + dump(change) + "\n\n";
          else if (now - *last >= std::chrono::duration<double>(idle_comment_seconds)) message = ": idle\n\n";
          if (!message.empty()) *last = now;
          return true;
        }};
  }

  // A cockpit display's stream: the scene, then per host frame the element
  // states that changed since the last frame this display was sent. A
  // message is made only once the last one was taken, from the latest
  // states: a slow display skips frames, never queues them.
  HttpResponse display_events(const HttpRequest& req) {
    std::shared_ptr<void> open;
    if (auto answer = stream_slot(req, display_streams_, max_display_streams, "too many open displays", open))
      return *answer;
    auto view = std::make_shared<DisplayView>();
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return HttpResponse{
        .status = 200,
        .content_type = "text/event-stream",
        .headers = stream_headers(),
        .stream = [this, open, view, last](std::string& message) {
          if (stopping_) return false;
          const auto now = std::chrono::steady_clock::now();
          if (view->scene != 0 && view->frame == live_.display_frame()) {
            if (now - *last >= std::chrono::duration<double>(idle_comment_seconds)) message = ": idle\n\n", *last = now;
            return true;
          }
          std::unique_lock lock(live_.mutex(), std::try_to_lock);
          if (!lock.owns_lock()) return true;
          message = live_.display_message(*view);
          if (!message.empty()) *last = now;
          return true;
        },
        .stream_poll_seconds = display_poll_seconds};
  }

  LivePanel& live_;
  const ServeOptions& options_;
  ClientAccess access_;
  std::unique_ptr<HostCheck> hosts_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> streams_{0}, display_streams_{0};
  HttpServer http_;  // last: stopped and gone before what its handlers use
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
    live.attach_feed(std::move(feed));
  }
  Server server(live, options);
  const int port = server.bind();
  const std::string host = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  for (const std::string& line : remote_access_lines(options)) std::fprintf(stderr, "%s\n", line.c_str());
  // A bench printing JSON keeps its standard output for that alone.
  std::fprintf(options.bench && options.bench_json ? stderr : stdout, "serving %s on %s (Ctrl-C stops)\n",
               options.source.path.c_str(), url.c_str());
  std::fflush(stdout);

  server.run();
  int code = 0;
  {
    FrameLoop frames(live, options.fps);
    if (options.bench) {
      code = run_serve_bench(live, "127.0.0.1", port,
                             {.seconds = options.bench_seconds, .displays = options.bench_displays,
                              .json = options.bench_json});
    } else {
      while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::printf("stopping\n");
    }
    server.stop();
  }
  std::fflush(stdout);
  return code;
}

}  // namespace gh::server
