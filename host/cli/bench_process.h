// Facts about the machine and this process that the bench reports with its
// timings, and keeping the process on one core.
#pragma once
#include <string>

namespace gh::cli {

// The "model name" of /proc/cpuinfo, or "unknown CPU".
std::string cpu_model();

// Pins the process to the core it runs on, so a single-threaded host is
// timed on one core; returns that core, or -1 when it cannot.
int pin_to_current_core();

// Resident memory now and at its highest, from /proc/self/status.
struct ResidentMemory {
  double rss_mib = 0, peak_mib = 0;  // VmRSS, VmHWM
};
ResidentMemory resident_memory();

}  // namespace gh::cli
