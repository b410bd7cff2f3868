/*
 * Measures a running server from inside its own process: client objects speak the page's and the
 * display's HTTP protocols on their own threads, `measure` snapshots their counters, the process
 * CPU and the panel's frame counts before and after a sleep, and `run_serve_bench` runs the phases
 * in a fixed order and prints a table or one JSON object. Server CPU is the process's CPU minus
 * the CPU of the client threads, so each client records its threads' kernel ids for
 * `thread_cpu_seconds`. Each phase's clients are destroyed, and their threads joined, before the
 * next phase starts.
 */
#include "host/server/serve_bench.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <type_traits>
#include <vector>

namespace gh::server {
namespace {

// User plus system CPU of the whole process, in seconds; it includes the bench clients' threads,
// which `measure` subtracts.
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// CPU time of one thread of this process, from the kernel's task table.
double thread_cpu_seconds(long tid) {
  // In the task's stat line the command name sits in parentheses and may itself hold spaces or
  // ')'. Fields are therefore counted from the last ')': the text two characters after it is field
  // 3. Fields 14 and 15 (user and system time, in clock ticks as proc(5) gives them) are summed
  // and divided by the tick rate. An unreadable file yields no ')' and so 0.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// An estimate of the header bytes on the wire: 20 for the status line, each header's name and
// value plus 4 for ": " and CRLF, and 2 for the blank line. One header "Content-Type: image/png"
// gives 20 + (12 + 9 + 4) + 2 = 47.
size_t header_bytes(const httplib::Response& res) {
  size_t n = 20;  // status line
  for (const auto& [k, v] : res.headers) n += k.size() + v.size() + 4;
  return n + 2;
}

// Server-Sent Events as they arrive: `pending` keeps a message cut between
// reads; `on` gets each whole message's event name (empty without one) and
// its data parsed as a JSON object (messages without are skipped).
template <typename OnEvent>
void read_events(std::string& pending, const char* data, size_t length, OnEvent on) {
  pending.append(data, length);
  for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
    const std::string message = pending.substr(0, end);
    // The data line is either the message's first line (offset 0) or follows a newline. For
    // "event: scene\ndata: {…}" the "\ndata: " is found at 12, so the JSON starts at 12 + 7 = 19.
    // Everything after "data: " up to the message's end is parsed.
    const size_t at = message.rfind("data: ", 0) == 0 ? 0 : message.find("\ndata: ");
    if (at == std::string::npos) continue;
    const size_t from = at == 0 ? 6 : at + 7;
    // Parsing without exceptions turns malformed data into a discarded value, which fails
    // `is_object` and skips the message.
    const json body = json::parse(message.substr(from), nullptr, false);
    if (!body.is_object()) continue;
    // An event name is taken only when the message begins with "event: ", up to the first newline.
    const std::string kind =
        message.rfind("event: ", 0) == 0 ? message.substr(7, message.find('\n') - 7) : std::string();
    on(kind, body);
  }
}

// One client doing what the page does.
class BenchClient {
 public:
  // The event thread and the six picture threads start at once. Picture threads idle until the
  // event stream names gauges.
  BenchClient(const std::string& host, int port) : host_(host), port_(port) {
    events_ = std::thread([this] { listen(); });
    for (int i = 0; i < connections; ++i) pictures_[i] = std::thread([this, i] { fetch(i); });
  }
  // `stop_` ends each picture loop at its next pass. The event thread notices it only when its
  // receiver next gets data or the 5 s read timeout ends the request.
  ~BenchClient() {
    stop_ = true;
    events_.join();
    for (std::thread& t : pictures_) t.join();
  }
  size_t bytes() const { return bytes_; }
  size_t pictures() const { return pictures_fetched_; }
  // Event-stream messages naming changed gauges: the most host frames the
  // page could show.
  size_t frames() const { return messages_; }
  // Reads each thread's CPU from /proc by the ids the threads stored on starting. An id still 0
  // reads as no file and adds 0.
  double cpu_seconds() const {
    double sum = thread_cpu_seconds(events_tid_);
    for (const auto& tid : pictures_tids_) sum += thread_cpu_seconds(tid);
    return sum;
  }

  // A browser opens at most six connections to one server.
  static constexpr int connections = 6;

 private:
  // The receiver's return value keeps the stream open until `stop_` is set. Only messages with a
  // "gauges" object count as frames; their keys are gauge indices and the versions are ignored.
  // Because `wanted_` is a set, a gauge named twice before it is fetched is fetched once.
  void listen() {
    events_tid_ = syscall(SYS_gettid);
    httplib::Client client(host_, port_);
    client.set_read_timeout(5, 0);
    std::string pending;
    client.Get("/api/events", [&](const httplib::Response& res) {
      bytes_ += header_bytes(res);
      return true;
    }, [&](const char* data, size_t length) {
      bytes_ += length;
      read_events(pending, data, length, [&](const std::string&, const json& change) {
        if (!change.contains("gauges")) return;
        ++messages_;
        std::lock_guard lock(mutex_);
        for (const auto& [index, version] : change["gauges"].items()) wanted_.insert(std::stoul(index));
      });
      return !stop_;
    });
  }

  // Like the page: each gauge has at most one request out; a gauge named
  // again meanwhile is fetched once more afterwards.
  void fetch(int slot) {
    // Gauges already in `busy_` are passed over, so no two slots request the same gauge at once. A
    // gauge named again while busy stays in `wanted_` and is taken after `busy_` is cleared. With
    // nothing to take, the slot sleeps 2 ms rather than spinning.
    pictures_tids_[slot] = syscall(SYS_gettid);
    httplib::Client client(host_, port_);
    client.set_keep_alive(true);
    while (!stop_) {
      size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        auto it = std::find_if(wanted_.begin(), wanted_.end(),
                               [this](size_t i) { return !busy_.count(i); });
        if (it == wanted_.end()) {
          lock.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        index = *it;
        wanted_.erase(it);
        busy_.insert(index);
      }
      // A failed request adds no bytes or picture, but the gauge is still released from `busy_` so
      // later changes can fetch it.
      if (auto res = client.Get("/api/gauge/" + std::to_string(index) + ".png")) {
        bytes_ += header_bytes(*res) + res->body.size();
        ++pictures_fetched_;
      }
      std::lock_guard lock(mutex_);
      busy_.erase(index);
    }
  }

  std::string host_;
  int port_;
  std::atomic<bool> stop_{false};
  // Atomic because the client threads write them while the bench's thread reads them in `measure`.
  std::atomic<size_t> bytes_{0}, pictures_fetched_{0}, messages_{0};
  std::atomic<long> events_tid_{0};
  std::array<std::atomic<long>, connections> pictures_tids_{};
  std::mutex mutex_;
  std::set<size_t> wanted_, busy_;
  std::thread events_;
  std::array<std::thread, connections> pictures_;
};


// One cockpit display doing what display.js does: the display stream, and
// each picture, background and font it names fetched once (a browser keeps
// them). Nothing it does depends on the screen's size.
class DisplayClient {
 public:
  // `fetched_` and `scene` are used only on this one thread; the separate keep-alive `files`
  // client carries the picture, background and font requests while `client` holds the stream.
  DisplayClient(const std::string& host, int port) : host_(host), port_(port) {
    thread_ = std::thread([this] { listen(); });
  }
  ~DisplayClient() {
    stop_ = true;
    thread_.join();
  }
  size_t bytes() const { return bytes_; }
  size_t frames() const { return frames_; }
  double cpu_seconds() const { return thread_cpu_seconds(tid_); }

 private:
  void fetch(httplib::Client& client, const std::string& url) {
    // A URL seen before costs nothing, as a browser's cache would make it. A failed first fetch is
    // not retried, because the URL is already recorded.
    if (!fetched_.insert(url).second) return;
    if (auto res = client.Get(url)) bytes_ += header_bytes(*res) + res->body.size();
  }

  void listen() {
    tid_ = syscall(SYS_gettid);
    httplib::Client client(host_, port_), files(host_, port_);
    client.set_read_timeout(5, 0);
    files.set_keep_alive(true);
    std::string pending;
    json scene;
    uint64_t last_frame = 0;
    client.Get("/api/display/events", [&](const httplib::Response& res) {
      bytes_ += header_bytes(res);
      return true;
    }, [&](const char* data, size_t length) {
      bytes_ += length;
      read_events(pending, data, length, [&](const std::string& kind, const json& body) {
        // "states" messages are ignored until a "scene" has arrived, since the picture paths come
        // from the scene's gauge list.
        if (kind == "scene") {
          scene = body;
          for (const json& w : scene["windows"])
            if (w["background"].is_string()) fetch(files, w["background"]);
          for (const json& f : scene["fonts"]) fetch(files, f["url"]);
        } else if (kind == "states" && scene.is_object()) {
          // A frame counts once however many messages carry the same "f". A first "f" of 0 matches
          // the initial `last_frame` and is not counted.
          const uint64_t frame = body["f"].get<uint64_t>();
          if (frame != last_frame) ++frames_, last_frame = frame;
          for (const auto& [key, e] : body["e"].items()) {
            if (!e.is_object()) continue;
            // The gauge index is the key's part before the first dot, and out-of-range indices are
            // skipped. Each named picture has its dots turned into slashes under the gauge's base
            // path: key "3.1" with picture "a.b" fetches base + "a/b.png".
            const size_t g = std::stoul(key.substr(0, key.find('.')));
            if (g >= scene["gauges"].size()) continue;
            const std::string base = scene["gauges"][g]["pictures"];
            for (const char* field : {"p", "q", "o"})
              if (e.contains(field)) {
                std::string picture = e[field];
                std::replace(picture.begin(), picture.end(), '.', '/');
                fetch(files, base + picture + ".png");
              }
          }
        }
      });
      return !stop_;
    });
  }

  std::string host_;
  int port_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> bytes_{0}, frames_{0};
  std::atomic<long> tid_{0};
  std::set<std::string> fetched_;
  std::thread thread_;
};

// One table row. `frames` and `late` are the host's counts for the phase; `frames_delivered` is
// per client; `pictures_per_second` is the total over all clients.
struct Phase {
  std::string name;
  int clients = 1, width = 0;
  double cpu_percent = 0, bytes_per_second = 0, pictures_per_second = 0;
  uint64_t frames = 0, late = 0;
  double frames_delivered = 0;  // per client
};

uint64_t frame_field(LivePanel& live, const char* name) {
  return live.state()["frames"][name].get<uint64_t>();
}

// One phase's figures from what `clients` (BenchClient or DisplayClient)
// counted over `seconds`.
template <class Client>
Phase measure(LivePanel& live, std::vector<std::unique_ptr<Client>>& clients, double seconds) {
  // Sums one counter over all clients as a double. An empty client list gives 0 for every figure.
  auto sum = [&](auto figure) {
    double total = 0;
    for (const auto& c : clients) total += double(figure(*c));
    return total;
  };
  auto client_cpu = [&] { return sum([](const Client& c) { return c.cpu_seconds(); }); };
  auto bytes = [&] { return sum([](const Client& c) { return c.bytes(); }); };
  auto frames = [&] { return sum([](const Client& c) { return c.frames(); }); };
  // Only `BenchClient` fetches gauge pictures. Both branches yield a double, so the lambda's
  // return type is the same for either client type.
  auto pictures = [&] {
    if constexpr (std::is_same_v<Client, BenchClient>)
      return sum([](const Client& c) { return c.pictures(); });
    return 0.0;
  };
  const double cpu0 = process_cpu_seconds(), client0 = client_cpu();
  const double bytes0 = bytes(), pictures0 = pictures(), delivered0 = frames();
  const uint64_t frames0 = frame_field(live, "count"), late0 = frame_field(live, "late");
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Client threads run in this process, so their CPU is taken out. 1.5 s left over a 10 s phase
  // gives 15 %.
  const double server_cpu = (process_cpu_seconds() - cpu0) - (client_cpu() - client0);
  // At least 1, so the phase with no clients divides by 1 rather than 0. Four displays that got
  // 360 frames in all deliver 90 each.
  const double n = double(std::max<size_t>(1, clients.size()));
  Phase p;
  p.clients = int(clients.size());
  p.cpu_percent = 100 * server_cpu / wall;
  p.bytes_per_second = (bytes() - bytes0) / wall / n;
  p.pictures_per_second = (pictures() - pictures0) / wall;
  p.frames = frame_field(live, "count") - frames0;
  p.late = frame_field(live, "late") - late0;
  p.frames_delivered = (frames() - delivered0) / n;
  return p;
}

void print(const Phase& p) {
  char rate[32];
  // Rates under 10 KiB/s print in bytes: 9000 shows "9000 B/s", while 20480 shows "20 KiB/s".
  if (p.bytes_per_second < 10 * 1024) std::snprintf(rate, sizeof rate, "%.0f B/s", p.bytes_per_second);
  else std::snprintf(rate, sizeof rate, "%.0f KiB/s", p.bytes_per_second / 1024);
  std::printf("%-26s %3d x %4d px %7.1f %%  %12s  %8.1f  %7.0f / %-5llu %6llu\n", p.name.c_str(), p.clients,
              p.width, p.cpu_percent, rate, p.pictures_per_second, p.frames_delivered,
              (unsigned long long)p.frames, (unsigned long long)p.late);
  std::fflush(stdout);
}

json phase_json(const Phase& p) {
  return {{"name", p.name}, {"clients", p.clients}, {"width", p.width},
          {"cpu_percent", p.cpu_percent}, {"bytes_per_second_per_client", p.bytes_per_second},
          {"frames_made", p.frames}, {"frames_delivered_per_client", p.frames_delivered},
          {"late_frames", p.late}, {"pictures_per_second", p.pictures_per_second}};
}

}  // namespace

// Phases run in order: a flight with no client as the baseline, then one page client in a static
// cruise and in the flight, then the displays the same way if any are asked for. Each flight
// starts from time 0 at 20x and is paused afterwards, so the next static phase sees a still panel.
int run_serve_bench(LivePanel& live, const std::string& host, int port, const BenchOptions& options) {
  const json state = live.state();
  const double seconds = options.seconds;
  if (!options.json) {
    std::printf("on %s:%d, %zu gauges; %.0f s per phase; CPU is the server's share of one core.\n"
                "pictures: one client doing what the page does (the event stream; each changed gauge's\n"
                "PNG at %d x %d, one request per gauge at a time, six connections); frames delivered:\n"
                "its event messages naming changed gauges.\n"
                "displays: clients doing what /display does (the display stream; each picture once),\n"
                "as for %d x %d screens; frames delivered: host frames whose states arrived.\n\n",
                host.c_str(), port, state["gauges"].size(), seconds, live.width(), live.height(),
                display_width, display_height);
    std::printf("%-26s %-13s %9s  %12s  %8s  %-15s %6s\n", "phase", "clients", "CPU", "per client",
                "PNGs/s", "frames got/made", "late");
  }
  std::vector<Phase> phases;
  // Sets the row's name and width. The table row is printed at once, while JSON rows wait for the
  // end.
  auto note = [&](Phase p, const char* name, int width) {
    p.name = name;
    p.width = width;
    if (!options.json) print(p);
    phases.push_back(std::move(p));
  };
  {
    // What the host frames of the flight cost with nobody watching: the
    // part of every flight phase below that no client causes.
    std::vector<std::unique_ptr<DisplayClient>> nobody;
    live.flight({{"time", 0}, {"speed", 20}, {"play", true}});
    note(measure(live, nobody, seconds), "flight at 20x, no client", 0);
    live.flight({{"play", false}});
  }
  {
    std::vector<std::unique_ptr<BenchClient>> client;
    client.push_back(std::make_unique<BenchClient>(host, port));
    // Lets the first load of every gauge's picture pass before measuring, so the static phase
    // counts only changes.
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the first full picture
    note(measure(live, client, seconds), "static cruise, pictures", live.width());
    live.flight({{"time", 0}, {"speed", 20}, {"play", true}});
    note(measure(live, client, seconds), "flight at 20x, pictures", live.width());
    live.flight({{"play", false}});
  }
  if (options.displays > 0) {
    std::vector<std::unique_ptr<DisplayClient>> displays;
    for (int i = 0; i < options.displays; ++i) displays.push_back(std::make_unique<DisplayClient>(host, port));
    // The displays' first scene, pictures and fonts load during this pause, so mostly states
    // remain for the measured phases.
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the first load: scene, pictures, fonts
    note(measure(live, displays, seconds), "static cruise, displays", display_width);
    live.flight({{"time", 0}, {"speed", 20}, {"play", true}});
    note(measure(live, displays, seconds), "flight at 20x, displays", display_width);
    live.flight({{"play", false}});
  }
  if (options.json) {
    json list = json::array();
    for (const Phase& p : phases) list.push_back(phase_json(p));
    std::printf("%s\n", json{{"phases", list}}.dump().c_str());
  }
  return 0;
}

}  // namespace gh::server
