// Random entry code run in the emulated machine: every case must end in a
// return or an EmuFault, never take the process down.
//
//   entry_fuzz [--cases N] [--seed S] [--jobs J] [--quiet]
//
// Each case is one page of code built from a seeded generator (raw random
// bytes, or random bytes behind prefixes and opcodes that reach the
// decoder's corners: lock, operand and address size, 0F maps, VEX, group
// opcodes), mapped at a fresh address and called with a small budget. The
// cases run in child processes, a batch per child; a child that dies
// (signal or exit) marks the case it was running as a finding, printed with
// its bytes, and a new child goes on after it. Prints executions, time,
// findings and the faults by kind; exits 1 if anything was found.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/emu/machine.h"

namespace {

constexpr uint32_t kCodeBase = 0x10000000;
constexpr uint32_t kPage = 0x1000;
constexpr uint64_t kCasesPerMachine = 64;  // fresh pages per machine

std::vector<uint8_t> make_case(uint64_t seed, uint64_t index) {
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + index);
  std::vector<uint8_t> code(kPage);
  auto byte = [&] { return uint8_t(rng()); };
  if (rng() % 3 == 0) {
    for (uint8_t& b : code) b = byte();
    return code;
  }
  static const std::vector<std::vector<uint8_t>> kPieces = {
      {0xF0}, {0x66}, {0x67}, {0xF2}, {0xF3}, {0x26}, {0x64}, {0x0F},
      {0x0F, 0x38}, {0x0F, 0x3A}, {0x0F, 0x0F}, {0xC4}, {0xC5}, {0xFF},
      {0xFE}, {0xF6}, {0xF7}, {0x8F}, {0xC6}, {0xC7}, {0xD8}, {0xDF},
      {0x0F, 0x01}, {0x0F, 0x00}, {0x0F, 0xC7}, {0x0F, 0xBA}, {0x9A},
      {0xEA}, {0x62}, {0xC8}, {0xE8}, {0xCD}, {0x0F, 0xAE}, {0x0F, 0x20},
      {0x0F, 0x22}, {0x0F, 0x21}, {0x0F, 0x23}, {0x8E}, {0x8C}, {0xCF},
      {0xCA}, {0xCB}, {0x0F, 0x34}, {0x0F, 0x05}, {0x0F, 0xA2}};
  size_t at = 0;
  while (at + 20 < code.size()) {
    const int prefixes = int(rng() % 4);
    for (int i = 0; i < prefixes; ++i) {
      const auto& piece = kPieces[rng() % kPieces.size()];
      for (uint8_t b : piece) code[at++] = b;
    }
    const int tail = 1 + int(rng() % 7);
    for (int i = 0; i < tail; ++i) code[at++] = byte();
  }
  while (at < code.size()) code[at++] = byte();
  return code;
}

struct Shared {
  std::atomic<uint64_t> current;   // case the child is running
  std::atomic<uint64_t> finished;  // cases the child completed
  std::atomic<uint64_t> returned;
  std::atomic<uint64_t> kinds[8];
};

const char* const kKindNames[8] = {"returned",        "memory fault",
                                   "CPU exception",    "refused instruction",
                                   "runaway",          "broken convention",
                                   "trap",             "other fault"};

// The kind of a fault message: that of the first of these words it holds.
int kind_of(const std::string& message) {
  static const struct {
    const char* words;
    int kind;
  } kinds[] = {{"memory fault", 1},           {"CPU exception", 2},
               {"software interrupt", 2},     {"invalid instruction", 2},
               {"refused the instruction", 3}, {"runaway", 4},
               {"not preserved", 5},          {"x87 stack", 5},
               {"bytes of arguments", 5},     {"trap", 6}};
  for (const auto& k : kinds)
    if (message.find(k.words) != std::string::npos) return k.kind;
  return 7;
}

// Runs cases [first, end) in this (child) process.
void run_cases(uint64_t seed, uint64_t first, uint64_t end, Shared& shared) {
  std::unique_ptr<gh::Machine> machine;
  uint64_t on_machine = 0;
  uint32_t ok_trap = 0;
  for (uint64_t i = first; i < end; ++i) {
    if (!machine || on_machine == kCasesPerMachine) {
      gh::MachineLimits limits;
      limits.instructions_per_call = 20'000;
      machine = std::make_unique<gh::Machine>(limits);
      ok_trap = machine->add_trap("ok", 0, [](gh::TrapContext& t) { t.set_eax(1); });
      on_machine = 0;
    }
    shared.current = i;
    const std::vector<uint8_t> code = make_case(seed, i);
    const uint32_t at = kCodeBase + uint32_t(on_machine) * kPage;
    machine->map_image(at, code, kPage);
    ++on_machine;
    try {
      // Arguments: a trap, a pointer into the code, a small number.
      machine->call(at, {ok_trap, at + 64, 3}, "entry");
      ++shared.kinds[0];
    } catch (const gh::EmuFault& e) {
      ++shared.kinds[kind_of(e.what())];
    }
    shared.finished = i + 1;
  }
}

std::string hex_bytes(const std::vector<uint8_t>& code, size_t count) {
  std::string text;
  char b[4];
  for (size_t i = 0; i < count && i < code.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", code[i]);
    text += b;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t cases = 2000, seed = 1;
  int jobs = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "entry_fuzz: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return std::strtoull(argv[++i], nullptr, 10);
    };
    if (arg == "--cases") cases = value();
    else if (arg == "--seed") seed = value();
    else if (arg == "--jobs") jobs = int(value());
    else {
      std::fprintf(stderr, "usage: entry_fuzz [--cases N] [--seed S] [--jobs J]\n");
      return 2;
    }
  }
  if (jobs < 1) jobs = 1;

  auto* shared = static_cast<Shared*>(mmap(nullptr, sizeof(Shared) * jobs,
                                           PROT_READ | PROT_WRITE,
                                           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) return 2;
  const auto start = std::chrono::steady_clock::now();

  // Job j takes the cases j, j + jobs, ... as a contiguous share.
  std::vector<std::pair<uint64_t, uint64_t>> share(jobs);
  for (int j = 0; j < jobs; ++j)
    share[j] = {cases * j / jobs, cases * (j + 1) / jobs};
  std::vector<uint64_t> findings;
  std::vector<pid_t> children(jobs, 0);
  std::vector<uint64_t> next(jobs);
  for (int j = 0; j < jobs; ++j) next[j] = share[j].first;

  auto spawn = [&](int j) {
    new (&shared[j]) Shared{};
    shared[j].current = next[j];
    shared[j].finished = next[j];
    const pid_t pid = fork();
    if (pid == 0) {
      run_cases(seed, next[j], share[j].second, shared[j]);
      _exit(0);
    }
    children[j] = pid;
  };
  std::map<int, uint64_t> totals;
  auto add_totals = [&](int j) {
    for (int k = 0; k < 8; ++k) totals[k] += shared[j].kinds[k];
  };
  int running = 0;
  for (int j = 0; j < jobs; ++j)
    if (next[j] < share[j].second) spawn(j), ++running;
  while (running > 0) {
    int status = 0;
    const pid_t pid = wait(&status);
    if (pid < 0) break;
    int j = 0;
    while (j < jobs && children[j] != pid) ++j;
    if (j == jobs) continue;
    add_totals(j);
    --running;
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean || shared[j].finished < share[j].second) {
      const uint64_t bad = shared[j].current;
      findings.push_back(bad);
      const std::vector<uint8_t> code = make_case(seed, bad);
      std::printf("finding: case %llu (seed %llu) %s; code starts %s\n",
                  (unsigned long long)bad, (unsigned long long)seed,
                  WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exited",
                  hex_bytes(code, 24).c_str());
      next[j] = bad + 1;
      if (next[j] < share[j].second) spawn(j), ++running;
    }
  }
  const double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  std::printf("entry_fuzz: %llu executions in %.1f s (%d jobs, seed %llu), "
              "%zu findings\n",
              (unsigned long long)cases, seconds, jobs,
              (unsigned long long)seed, findings.size());
  for (int k = 0; k < 8; ++k)
    std::printf("  %-20s %llu\n", kKindNames[k], (unsigned long long)totals[k]);
  return findings.empty() ? 0 : 1;
}
