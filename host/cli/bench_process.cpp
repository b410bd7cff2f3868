/*
 * Reads machine and process facts from /proc text files and pins the process to one core; the
 * functions share no state and need no call order, falling back to a fixed string, -1 or zeros
 * when a file or line is missing.
 */
#include "host/cli/bench_process.h"

#include <sched.h>

#include <fstream>

namespace gh::cli {

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
      return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

int pin_to_current_core() {
  const int core = sched_getcpu();
  if (core < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? core : -1;
}

ResidentMemory resident_memory() {
  std::ifstream in("/proc/self/status");
  ResidentMemory m;
  // The lines read "VmRSS:     12345 kB".
  auto kib_after = [](const std::string& line) { return std::stod(line.substr(6)) / 1024; };
  for (std::string line; std::getline(in, line);) {
    // A line "VmRSS:  12345 kB" gives 12345 / 1024, about 12.06 MiB.
    if (line.rfind("VmRSS:", 0) == 0) m.rss_mib = kib_after(line);
    if (line.rfind("VmHWM:", 0) == 0) m.peak_mib = kib_after(line);
  }
  return m;
}

}  // namespace gh::cli
