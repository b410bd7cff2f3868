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

namespace gh::server {
namespace {

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// CPU time of one thread of this process, from the kernel's task table.
double thread_cpu_seconds(long tid) {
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

size_t header_bytes(const httplib::Response& res) {
  size_t n = 20;  // status line
  for (const auto& [k, v] : res.headers) n += k.size() + v.size() + 4;
  return n + 2;
}

// One client doing what the page does.
class BenchClient {
 public:
  BenchClient(const std::string& host, int port) : host_(host), port_(port) {
    events_ = std::thread([this] { listen(); });
    for (int i = 0; i < connections; ++i) pictures_[i] = std::thread([this, i] { fetch(i); });
  }
  ~BenchClient() {
    stop_ = true;
    events_.join();
    for (std::thread& t : pictures_) t.join();
  }
  size_t bytes() const { return bytes_; }
  size_t pictures() const { return pictures_fetched_; }
  double cpu_seconds() const {
    double sum = thread_cpu_seconds(events_tid_);
    for (const auto& tid : pictures_tids_) sum += thread_cpu_seconds(tid);
    return sum;
  }

  // A browser opens at most six connections to one server.
  static constexpr int connections = 6;

 private:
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
      pending.append(data, length);
      for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        const std::string message = pending.substr(0, end);
        if (message.rfind("data: ", 0) != 0) continue;
        const json change = json::parse(message.substr(6), nullptr, false);
        if (!change.is_object() || !change.contains("gauges")) continue;
        std::lock_guard lock(mutex_);
        for (const auto& [index, version] : change["gauges"].items()) wanted_.insert(std::stoul(index));
      }
      return !stop_;
    });
  }

  // Like the page: each gauge has at most one request out; a gauge named
  // again meanwhile is fetched once more afterwards.
  void fetch(int slot) {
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
  std::atomic<size_t> bytes_{0}, pictures_fetched_{0};
  std::atomic<long> events_tid_{0};
  std::array<std::atomic<long>, connections> pictures_tids_{};
  std::mutex mutex_;
  std::set<size_t> wanted_, busy_;
  std::thread events_;
  std::array<std::thread, connections> pictures_;
};

struct Phase {
  double cpu_percent, bytes_per_second, pictures_per_second;
  uint64_t frames, late;
};

uint64_t frame_field(LivePanel& live, const char* name) {
  return live.state()["frames"][name].get<uint64_t>();
}

Phase measure(LivePanel& live, BenchClient& client, double seconds) {
  const double cpu0 = process_cpu_seconds(), client0 = client.cpu_seconds();
  const size_t bytes0 = client.bytes(), pictures0 = client.pictures();
  const uint64_t frames0 = frame_field(live, "count"), late0 = frame_field(live, "late");
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double server_cpu = (process_cpu_seconds() - cpu0) - (client.cpu_seconds() - client0);
  return {100 * server_cpu / wall, (client.bytes() - bytes0) / wall,
          (client.pictures() - pictures0) / wall, frame_field(live, "count") - frames0,
          frame_field(live, "late") - late0};
}

void print(const char* name, const Phase& p) {
  char rate[32];
  if (p.bytes_per_second < 10 * 1024) std::snprintf(rate, sizeof rate, "%.0f B/s", p.bytes_per_second);
  else std::snprintf(rate, sizeof rate, "%.0f KiB/s", p.bytes_per_second / 1024);
  std::printf("%-16s %7.1f %%  %14s  %8.1f  %6llu / %llu\n", name, p.cpu_percent, rate,
              p.pictures_per_second, (unsigned long long)p.late, (unsigned long long)p.frames);
}

}  // namespace

int run_serve_bench(LivePanel& live, const std::string& host, int port, double seconds) {
  const json state = live.state();
  std::printf("one client on %s:%d doing what the page does (the event stream; each changed\n"
              "gauge's PNG, one request per gauge at a time, six connections);\n"
              "%zu gauges, %d x %d pixels; %.0f s per phase; CPU is the server's share of one core\n\n",
              host.c_str(), port, state["gauges"].size(), live.width(), live.height(), seconds);
  std::printf("%-16s %9s  %14s  %8s  %s\n", "phase", "CPU", "to the client", "PNGs/s", "late frames");
  BenchClient client(host, port);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the first full picture
  print("static cruise", measure(live, client, seconds));
  live.flight({{"time", 0}, {"speed", 20}, {"play", true}});
  print("flight at 20x", measure(live, client, seconds));
  live.flight({{"play", false}});
  return 0;
}

}  // namespace gh::server
