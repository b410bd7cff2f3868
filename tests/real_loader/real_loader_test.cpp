// The real-loader lane: every shipped module run by the Windows-side host
// (the Windows loader of a 64-bit Wine in WoW64 mode, the real CPU, the
// system's msvcrt and user32) and by the substitute host (our PE reader,
// Unicorn, our formatters), over the same table of states; the two texts
// must be equal byte for byte. Doubles are compared as bit patterns.
//
// Also the substitute host's _snprintf and wsprintfA against the system's,
// over a table of formats and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <unordered_set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/real_loader/format_cases.h"
#include "host/runtime/gauge_instance.h"
#include "tests/support/module_files.h"
#include "host/runtime/printf_format.h"
#include "framework/record_layout.h"
#include "tests/real_loader/run_text.h"

namespace fs = std::filesystem;
using namespace real_loader;

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A scratch folder for one test, shared with the Wine root.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::path(REAL_LOADER_WORK_DIR) / name;
  fs::create_directories(dir);
  return dir;
}

// Whether this machine runs 32-bit x86 code inside a 64-bit process, which
// Wine's WoW64 needs (its 32-bit thread setup goes through the kernel's
// 32-bit entry, int 0x80). Some virtual machines' kernels offer no 32-bit
// compatibility mode at all; there a 32-bit Windows program cannot start.
bool runs_32_bit_code() {
  pid_t child = fork();
  if (child == 0) {
    long result;
    // getpid through the 32-bit entry: faults where there is none.
    asm volatile("int $0x80" : "=a"(result) : "a"(20L) : "memory");
    _exit(result == long(getpid()) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char* no_32_bit_code =
    "this machine's kernel runs no 32-bit x86 code in a 64-bit process (int 0x80 faults), "
    "so Wine cannot start a 32-bit Windows program here";

#define SKIP_WITHOUT_32_BIT_CODE() \
  if (!runs_32_bit_code()) GTEST_SKIP() << no_32_bit_code

// What a module's comparison did, for the line `make test` ends with
// (tests/real_loader/lane_summary.sh): "ran ..." or "not-run REASON".
fs::path status_file(const std::string& file) {
  return fs::path(REAL_LOADER_WORK_DIR) / "status" / (gauge_test::test_name(file) + ".txt");
}
void write_status(const std::string& file, const std::string& line) {
  fs::create_directories(status_file(file).parent_path());
  std::ofstream(status_file(file)) << line << "\n";
}

// Runs a Windows program in the Wine root; returns its output file.
std::string run_windows_program(const std::string& program, const std::vector<std::string>& args,
                                const fs::path& dir, const fs::path& output) {
  fs::remove(output);
  std::string command = std::string(WINE_ROOT_SCRIPT) + " run --share " + dir.string() +
                        " --share " + gauge_test::module_dir() + " " + program;
  for (const std::string& a : args) command += " " + a;
  command += " >" + (dir / "wine.log").string() + " 2>&1";
  int status = std::system(command.c_str());
  std::string log = read_text(dir / "wine.log");
  EXPECT_EQ(status, 0) << command << "\n" << log;
  return read_text(output);
}

// ---- the state table ----

struct GalleryGauge {
  std::string file;
  std::vector<RunRequest> states;
};

// The gallery's states, read from the script that renders it: each shot's
// --var and --failure options, run for the gallery's frame count.
std::vector<GalleryGauge> gallery_gauges() {
  std::istringstream script(read_text(GALLERY_SCRIPT));
  std::vector<GalleryGauge> gauges;
  const std::regex gauge_line(R"(^gauge ([^ ]+) )");
  const std::regex shot_line(R"(^shot ([^ ]+) )");
  const std::regex var_option(R"(--var (\d+)=(-?[0-9.]+))");
  const std::regex failure_option(R"(--failure (\d+))");
  const std::regex frames_line(R"(^readonly FRAMES=(\d+))");
  int frames = 1;
  std::string line;
  std::smatch m;
  while (std::getline(script, line)) {
    if (std::regex_search(line, m, frames_line)) frames = std::stoi(m[1]);
    if (std::regex_search(line, m, gauge_line)) gauges.push_back({m[1].str() + ".gau", {}});
    if (!std::regex_search(line, m, shot_line) || gauges.empty()) continue;
    RunRequest r;
    r.label = "gallery:" + m[1].str();
    r.frames = frames;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), var_option); it != std::sregex_iterator(); ++it)
      r.vars.emplace_back(uint32_t(std::stoul((*it)[1])), std::stod((*it)[2]));
    for (auto it = std::sregex_iterator(line.begin(), line.end(), failure_option); it != std::sregex_iterator(); ++it)
      r.failures.push_back(uint32_t(std::stoul((*it)[1])));
    gauges.back().states.push_back(r);
  }
  return gauges;
}

// The substitute host's side of a run.
class EmulatedGauge final : public GaugeUnderTest {
 public:
  explicit EmulatedGauge(std::unique_ptr<gh::GaugeInstance> g) : g_(std::move(g)) {}
  bool install() override { return g_->install(); }
  bool initialize() override { return g_->initialize(); }
  bool frame() override { return g_->frame(); }
  bool kill() override { return g_->kill(); }
  std::string fault() const override { return g_->faulted() ? g_->fault_message() : ""; }
  const std::vector<gh::ElementState>& elements() const override { return g_->elements(); }
  gh::ClickResult click(int x, int y) override { return g_->click(x, y); }
  void set_boundary_log(gh::BoundaryLog* log) override { g_->set_boundary_log(log); }
  const gh::GuestMachine& machine() const override { return g_->machine(); }
  AddressSpace address_space() const override {
    uint32_t base = g_->module_base();
    gh::Machine& m = g_->machine();
    uint32_t size = m.read_u32(base + m.read_u32(base + 0x3C) + 0x50);  // SizeOfImage
    return {base, size, gh::Machine::kHostAreasBegin, m.arena_in_use_end()};
  }
  void poke(uint32_t address, uint32_t value) override { g_->machine().write_u32(address, value); }
  gh::GaugeInstance& instance() { return *g_; }

 private:
  std::unique_ptr<gh::GaugeInstance> g_;
};

// `visited`: the RVAs of the module instructions the run executed go there.
std::string emulated_run(const std::string& module, const RunRequest& r,
                         std::unordered_set<uint32_t>* visited = nullptr) {
  gh::HostEnvironment env;
  prepare_environment(env, r);
  EmulatedGauge gauge(gh::GaugeInstance::load(module, env));
  std::unordered_set<uint32_t> addresses;
  if (visited) gauge.instance().machine().trace_instructions(&addresses);
  std::string text = run_text(gauge, env, r, read_text(module));
  gauge.instance().machine().trace_instructions(nullptr);
  for (uint32_t a : addresses) visited->insert(a - gauge.instance().module_base());
  return text;
}

// How many directions of the conditional branches in the module's mouse
// functions (the taken target and the next instruction of each) the runs
// executed, out of all: from the module's disassembly, each function
// running from its symbol to the next.
std::pair<size_t, size_t> mouse_branch_reach(const std::string& module, const std::set<uint32_t>& functions,
                                             const std::unordered_set<uint32_t>& visited) {
  const std::string bytes = read_text(module);
  uint32_t e_lfanew = 0, image_base = 0;
  std::memcpy(&e_lfanew, bytes.data() + 0x3C, 4);
  std::memcpy(&image_base, bytes.data() + e_lfanew + 52, 4);
  const std::string command = std::string(MINGW_OBJDUMP) + " -d --no-show-raw-insn " + module;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {0, 0};
  const std::regex label(R"(^([0-9a-f]+) <.*>:)");
  const std::regex branch(R"(^\s*([0-9a-f]+):\s+(j[a-z]+)\s+([0-9a-f]+) <)");
  const std::regex any(R"(^\s*([0-9a-f]+):\s+\S)");
  size_t reached = 0, total = 0;
  bool inside = false;
  bool waiting = false;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::cmatch m;
    if (std::regex_search(line, m, label)) {
      inside = functions.count(uint32_t(std::stoul(m[1], nullptr, 16)) - image_base) != 0;
      waiting = false;
      continue;
    }
    if (!inside || !std::regex_search(line, m, any)) continue;
    if (waiting) {  // the fall-through direction of the branch before
      ++total;
      reached += visited.count(uint32_t(std::stoul(m[1], nullptr, 16)) - image_base);
      waiting = false;
    }
    if (std::regex_search(line, m, branch) && m[2] != "jmp") {
      ++total;
      reached += visited.count(uint32_t(std::stoul(m[3], nullptr, 16)) - image_base);
      waiting = true;
    }
  }
  pclose(pipe);
  return {reached, total};
}

// Variables the gauge reads: those its gallery states set, and those named
// by the variable records of its plotted elements and of its lookup calls.
std::set<uint32_t> variables_read(const std::string& module, const GalleryGauge& g) {
  std::set<uint32_t> vars;
  for (const RunRequest& r : g.states)
    for (auto [n, v] : r.vars) vars.insert(n);
  gh::HostEnvironment env;
  auto gauge = gh::GaugeInstance::load(module, env);
  if (!(gauge->install() && gauge->initialize() && gauge->frame())) return vars;
  namespace L = layout;
  gh::Machine& m = gauge->machine();
  auto record = [&](uint32_t r) {
    uint32_t id = m.read_u32(r + L::module_var::var_id);
    if (id != 0) vars.insert(id);
  };
  for (const gh::ServiceCall& c : gauge->service_calls())
    if (c.name == "lookup_var" || c.name == "initialize_var") record(c.args[0]);
  for (const gh::ElementState& e : gauge->elements()) {
    std::vector<uint32_t> offsets;
    switch (e.kind) {
      case gh::ElementKind::needle: offsets = {L::needle::source_var}; break;
      case gh::ElementKind::string:
        offsets = {L::string_element::source_vars, L::string_element::source_vars + L::module_var::size,
                   L::string_element::source_vars + 2 * L::module_var::size};
        break;
      case gh::ElementKind::slider: offsets = {L::slider::x_var, L::slider::y_var}; break;
      case gh::ElementKind::icon: offsets = {L::icon::source_var}; break;
      case gh::ElementKind::moving_image: offsets = {L::moving_image::x_var, L::moving_image::y_var}; break;
      case gh::ElementKind::sprite:
        offsets = {L::sprite::x_var, L::sprite::y_var, L::sprite::rotation_var};
        break;
      default: break;
    }
    for (uint32_t o : offsets) record(e.address + o);
  }
  return vars;
}

std::string number_label(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A sweep value in a state label: the number, and for a NaN its bit
// pattern too (payloads and signs are told apart only there).
std::string value_label(double v) {
  return std::isnan(v) ? number_label(v) + "[" + hex64(std::bit_cast<uint64_t>(v)) + "]" : number_label(v);
}

double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

// States that make the module fault: a pointer word of its writable data
// (one the loader relocates) overwritten after the first frame with an
// address where nothing is mapped, tried in order on the substitute host.
// Kept: the first two whose run ends in a CPU fault in module code, the
// first that ends in module code jumping where nothing is, and the first
// that ends in a fault the host finds in the module's records, so both
// hosts' fault paths are compared on every module that has them.
std::vector<RunRequest> planted_faults(const std::string& module, const RunRequest& base) {
  constexpr size_t tries = 256;
  constexpr uint32_t nowhere = 0x10;
  std::vector<RunRequest> kept;
  std::vector<uint32_t> sites;
  {
    gh::HostEnvironment env;
    auto gauge = gh::GaugeInstance::load(module, env);
    const ModuleData data = module_data(gauge->machine(), gauge->module_base());
    for (uint32_t rva : data.pointer_sites)
      for (const ModuleData::Section& section : data.writable)
        if (rva >= section.rva && rva - section.rva + 4 <= section.size && sites.size() < tries)
          sites.push_back(rva);
  }
  int cpu = 0, jump = 0, host = 0;
  for (uint32_t rva : sites) {
    RunRequest r = base;
    r.label = "planted fault: poke m+" + hex32(rva);
    r.frames = 2;
    r.pokes = {{rva, nowhere}};
    const std::string text = emulated_run(module, r);
    const size_t at = text.find("\nfault ");
    const std::string line = at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    const bool cpu_fault = line.rfind("fault cpu ", 0) == 0 && line.find(" at m+") != std::string::npos;
    const bool jump_fault = line.rfind("fault cpu execute ", 0) == 0 && !cpu_fault;
    int& kind = cpu_fault ? cpu : jump_fault ? jump : host;
    if (!line.empty() && kind < (cpu_fault ? 2 : 1)) {
      ++kind;
      kept.push_back(r);
    }
    if (cpu == 2 && jump == 1 && host == 1) break;
  }
  return kept;
}

// The table for one gauge: its gallery states; each variable it reads swept
// across the range its gallery states use (ends, inside, beyond, negative,
// zero, huge, tiny, NaN, ±inf) with the gallery's first state as the rest of
// the picture; and a click on the middle of every mouse area.
std::vector<RunRequest> state_table(const std::string& module, const GalleryGauge& g) {
  std::vector<RunRequest> table = g.states;
  const RunRequest base = g.states.empty() ? RunRequest{} : g.states.front();
  // The click areas of the base state, and the middles of those with a
  // mouse function: every swept state clicks them too, so mouse functions
  // run under every value.
  std::vector<gh::MouseArea> areas;
  {
    gh::HostEnvironment env;
    prepare_environment(env, base);
    auto gauge = gh::GaugeInstance::load(module, env);
    if (gauge->install() && gauge->initialize() && gauge->frame())
      for (const gh::MouseArea& a : gauge->mouse_areas())
        if (!a.is_parent) areas.push_back(a);
  }
  std::vector<std::pair<int, int>> function_clicks;
  for (const gh::MouseArea& a : areas)
    if (a.function != 0) function_clicks.emplace_back(a.x + a.width / 2, a.y + a.height / 2);
  const double inf = std::numeric_limits<double>::infinity();
  const std::set<uint32_t> vars_read = variables_read(module, g);
  for (uint32_t var : vars_read) {
    double lo = 0, hi = 1;
    bool seen = false;
    for (const RunRequest& r : g.states)
      for (auto [n, v] : r.vars)
        if (n == var) {
          lo = seen ? std::min(lo, v) : std::min(0.0, v);
          hi = seen ? std::max(hi, v) : std::max(v, lo + 1);
          seen = true;
        }
    const double span = hi - lo;
    const double max = std::numeric_limits<double>::max();
    std::vector<double> candidates = {
        lo, hi, lo - span / 2, hi + span / 2, 2 * hi + 1, -hi, -0.0, 0.0, 0.5, -0.5, 1.0,
        std::nextafter(1.0, 2.0), 1e300, -1e300, 1e-300, max, -max,
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        from_bits(0x000FFFFFFFFFFFFFull),  // the largest subnormal
        std::nan(""), -std::nan(""), inf, -inf,
        // Signalling NaNs with payloads, and a quiet one with a payload.
        from_bits(0x7FF0000000000001ull), from_bits(0xFFF4000000000123ull),
        from_bits(0x7FF7FFFFFFFFFFFFull), from_bits(0x7FF80000DEADBEEFull)};
    for (int i = 1; i < 8; ++i) candidates.push_back(lo + span * i / 8);
    // Each bit pattern once.
    std::vector<double> values;
    std::set<uint64_t> seen_bits;
    for (double v : candidates)
      if (seen_bits.insert(std::bit_cast<uint64_t>(v)).second) values.push_back(v);
    for (int frames : {1, 3}) {
      for (double v : values) {
        RunRequest r = base;
        r.label = "var " + std::to_string(var) + "=" + value_label(v) + " frames " + std::to_string(frames);
        r.frames = frames;
        std::erase_if(r.vars, [&](const auto& p) { return p.first == var; });
        r.vars.emplace_back(var, v);
        r.clicks = function_clicks;
        table.push_back(r);
      }
    }
  }
  // Edge states: every variable the gauge reads at once at a value that
  // breaks integer conversions (cvttsd2si gives 0x80000000 beyond 32 bits,
  // and INT_MIN / -1 traps) or arithmetic, three frames, mouse functions
  // clicked: the states most likely to make a module fault, if any can.
  for (double v : {2147483648.0, -2147483649.0, 4294967296.0, -2147483648.0, 9.3e18, -9.3e18,
                   std::nan(""), inf, -inf, std::numeric_limits<double>::max()}) {
    RunRequest r = base;
    r.label = "edge: every variable=" + value_label(v);
    r.frames = 3;
    for (uint32_t var : vars_read) {
      std::erase_if(r.vars, [&](const auto& p) { return p.first == var; });
      r.vars.emplace_back(var, v);
    }
    r.clicks = function_clicks;
    table.push_back(r);
  }
  // Clicks: the middle of every area and two points outside the gauge;
  // then each area on its own, at its middle, its four corners and just
  // outside two of its edges.
  RunRequest r = base;
  r.label = "clicks";
  for (const gh::MouseArea& a : areas) r.clicks.emplace_back(a.x + a.width / 2, a.y + a.height / 2);
  r.clicks.emplace_back(0, 0);
  r.clicks.emplace_back(-5, 10000);
  table.push_back(r);
  for (size_t i = 0; i < areas.size(); ++i) {
    const gh::MouseArea& a = areas[i];
    RunRequest c = base;
    c.label = "clicks area " + std::to_string(i);
    c.clicks = {{a.x + a.width / 2, a.y + a.height / 2}, {a.x, a.y}, {a.x + a.width - 1, a.y},
                {a.x, a.y + a.height - 1}, {a.x + a.width - 1, a.y + a.height - 1},
                {a.x - 1, a.y + a.height / 2}, {a.x + a.width / 2, a.y + a.height}};
    table.push_back(c);
  }
  for (RunRequest& p : planted_faults(module, base)) table.push_back(p);
  return table;
}

// Splits a host's output into its runs, in order; comment lines ("# ...")
// and the host line are dropped.
std::vector<std::string> runs_in_order(const std::string& text) {
  std::vector<std::string> runs;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0 || line.rfind("host ", 0) == 0) continue;
    if (line.rfind("state ", 0) == 0 || runs.empty()) runs.emplace_back();
    runs.back() += line + "\n";
  }
  return runs;
}

// Every state of a table has its own label, so a message names one run.
void expect_unique_labels(const std::string& file, const std::vector<RunRequest>& table) {
  std::set<std::string> labels;
  for (const RunRequest& r : table)
    EXPECT_TRUE(labels.insert(r.label).second) << file << ": two states labelled " << r.label;
}

// "d:XXXXXXXXXXXXXXXX" tokens with their decimal value, for messages.
std::string readable(const std::string& line) {
  std::string out;
  const std::regex token(R"(d:([0-9A-F]{16}))");
  auto begin = std::sregex_iterator(line.begin(), line.end(), token);
  size_t at = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += line.substr(at, size_t(it->position()) - at);
    uint64_t b = std::stoull((*it)[1], nullptr, 16);
    double v;
    std::memcpy(&v, &b, sizeof v);
    out += (*it).str() + "[" + number_label(v) + "]";
    at = size_t(it->position() + it->length());
  }
  return out + line.substr(at);
}

// The first line where two run texts differ, both sides shown.
std::string first_difference(const std::string& windows, const std::string& emulated) {
  std::istringstream a(windows), b(emulated);
  std::string la, lb;
  for (int n = 1;; ++n) {
    bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
    if (!more_a && !more_b) return "";
    if (!more_a) la = "(end)";
    if (!more_b) lb = "(end)";
    if (la != lb)
      return "line " + std::to_string(n) + "\n  windows:    " + readable(la) + "\n  substitute: " + readable(lb);
  }
}

class RealLoader : public testing::TestWithParam<std::string> {};

TEST_P(RealLoader, WindowsLoaderAndCpuAgreeWithTheSubstituteHost) {
  const std::string file = GetParam();
  const std::string module = gauge_test::module_path(file);
  GalleryGauge gallery;
  for (const GalleryGauge& g : gallery_gauges())
    if (g.file == file) gallery = g;
  fs::remove(status_file(file));
  ASSERT_FALSE(gallery.states.empty()) << file << " has no gallery states";
  const std::vector<RunRequest> table = state_table(module, gallery);
  expect_unique_labels(file, table);

  // The substitute host's side, kept for reading next to the other.
  const fs::path dir = scratch(gauge_test::test_name(file));
  std::vector<std::string> emulated;
  std::string emulated_all;
  std::unordered_set<uint32_t> visited;
  for (const RunRequest& r : table) {
    emulated.push_back(emulated_run(module, r, &visited));
    emulated_all += emulated.back();
  }
  write_text(dir / "substitute.txt", emulated_all);
  std::printf("%s: %zu states in the table\n", file.c_str(), table.size());
  // What the clicks reached of the mouse functions (those the runs called).
  std::set<uint32_t> functions;
  const std::regex mouse_function(R"(\nmouse function m\+([0-9A-F]{8}) )");
  for (auto it = std::sregex_iterator(emulated_all.begin(), emulated_all.end(), mouse_function);
       it != std::sregex_iterator(); ++it)
    functions.insert(uint32_t(std::stoul((*it)[1], nullptr, 16)));
  if (!functions.empty()) {
    const auto [reached, total] = mouse_branch_reach(module, functions, visited);
    std::printf("%s: %zu mouse functions, %zu of %zu branch directions reached\n", file.c_str(), functions.size(),
                reached, total);
  }
  // Every state runs module code: at least one callback, or where the
  // gauge's elements have no callback at all (they read their variables
  // themselves) at least one service call its code made. And nothing of a
  // run writes to what the loader mapped read-only.
  const bool has_callbacks = std::any_of(emulated.begin(), emulated.end(), [](const std::string& run) {
    return run.find("\ncallback ") != std::string::npos;
  });
  if (!has_callbacks) std::printf("%s: no element has a callback; every state must call services\n", file.c_str());
  const std::string crossing = has_callbacks ? "\ncallback " : "\ncall ";
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_NE(emulated[i].find(crossing), std::string::npos)
        << file << " state " << table[i].label << ": no" << crossing.substr(1) << "line in its run";
    EXPECT_EQ(emulated[i].find("\nread-only changed "), std::string::npos)
        << file << " state " << table[i].label << ": a read-only section changed:\n" << emulated[i];
  }
  if (!runs_32_bit_code()) {
    write_status(file, std::string("not-run ") + no_32_bit_code);
    GTEST_SKIP() << no_32_bit_code;
  }

  std::string requests = "module " + module + "\n";
  for (const RunRequest& r : table) requests += request_lines(r);
  write_text(dir / "requests.txt", requests);
  const std::string windows_text =
      run_windows_program(REAL_LOADER_HOST, {(dir / "requests.txt").string(), (dir / "windows.txt").string()},
                          dir, dir / "windows.txt");
  ASSERT_NE(windows_text.find("host windows wow64=1\n"), std::string::npos)
      << "the Windows-side host did not run as a 32-bit process under WoW64:\n" << windows_text;
  const std::vector<std::string> windows = runs_in_order(windows_text);
  ASSERT_EQ(windows.size(), table.size())
      << file << ": the Windows-side host gave " << windows.size() << " runs for " << table.size()
      << " states; its text is in " << dir;

  // Two comparisons: what crossed the module boundary (and everything
  // else of the run), and the derived geometry of the two builds.
  const auto split = [](const std::string& run) {
    std::pair<std::string, std::string> parts;
    std::istringstream in(run);
    for (std::string line; std::getline(in, line);)
      (line.rfind("geometry ", 0) == 0 ? parts.second : parts.first) += line + "\n";
    return parts;
  };
  const auto count = [](const std::string& text, const std::string& prefix) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find("\n" + prefix, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  int differing = 0, geometry_differing = 0;
  size_t lines = 0, geometry_lines = 0, windows_lines = 0, faults = 0, function_clicks = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const auto [windows_run, windows_geometry] = split(windows[i]);
    const auto [substitute_run, substitute_geometry] = split(emulated[i]);
    lines += size_t(std::count(substitute_run.begin(), substitute_run.end(), '\n'));
    windows_lines += size_t(std::count(windows_run.begin(), windows_run.end(), '\n'));
    geometry_lines += size_t(std::count(substitute_geometry.begin(), substitute_geometry.end(), '\n'));
    EXPECT_GE(count("\n" + windows_run, crossing.substr(1)), 1u)
        << file << " state " << table[i].label << ": no" << crossing.substr(1) << "line on the Windows side";
    std::string diff = first_difference(windows_run, substitute_run);
    if (!diff.empty() && ++differing <= 5)
      ADD_FAILURE() << file << " state " << table[i].label << ": " << diff;
    std::string geometry_diff = first_difference(windows_geometry, substitute_geometry);
    if (!geometry_diff.empty() && ++geometry_differing <= 5)
      ADD_FAILURE() << file << " state " << table[i].label << ", derived geometry (32-bit against 64-bit build): "
                    << geometry_diff;
    if (diff.empty()) {
      faults += count(windows_run, "fault ");
      function_clicks += count(windows_run, "mouse function ");
    }
  }
  EXPECT_EQ(differing, 0) << file << ": " << differing << " of " << table.size()
                          << " states differ; whole texts in " << dir;
  EXPECT_EQ(geometry_differing, 0) << file << ": the derived geometry of " << geometry_differing << " of "
                                   << table.size() << " states differs; whole texts in " << dir;
  EXPECT_GE(windows_lines, lines) << file << ": the Windows side wrote fewer lines than the table's runs have";
  std::printf("%s: %zu states compared, %zu lines, %zu geometry lines, %zu faults, %zu clicks reached module code\n",
              file.c_str(), table.size(), lines, geometry_lines, faults, function_clicks);
  write_status(file, "ran " + std::to_string(table.size()) + " " + std::to_string(lines) + " " +
                         std::to_string(geometry_lines) + " " + std::to_string(faults) + " " +
                         std::to_string(function_clicks) + " " + std::to_string(differing + geometry_differing));
}

std::vector<std::string> gallery_files() {
  std::vector<std::string> files;
  for (const GalleryGauge& g : gallery_gauges()) files.push_back(g.file);
  return files;
}

INSTANTIATE_TEST_SUITE_P(Modules, RealLoader, testing::ValuesIn(gallery_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return gauge_test::test_name(info.param);
                         });

// The Windows-side host computes what it writes into module memory and
// what it compares with the same bits as the substitute host: doubles in
// SSE2 registers, and no x87 instruction whose rounding differs from
// glibc's functions anywhere in the program (its C runtime included).
TEST(RealLoaderHost, UsesNoX87TranscendentalInstruction) {
  const std::string command = std::string(MINGW_OBJDUMP) + " -d --no-show-raw-insn " + REAL_LOADER_HOST;
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  const std::regex banned(R"(^\s*([0-9a-f]+):\s+(fsin|fcos|fsincos|fptan|fpatan|f2xm1|fyl2x|fyl2xp1|fprem|fprem1)\b)");
  const std::regex any_instruction(R"(^\s*[0-9a-f]+:\s+\S)");
  std::string found;
  size_t instructions = 0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::cmatch m;
    if (std::regex_search(line, any_instruction)) ++instructions;
    if (std::regex_search(line, m, banned)) found += "  " + m[2].str() + " at 0x" + m[1].str() + "\n";
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  EXPECT_GT(instructions, 10000u) << "objdump listed too little of " << REAL_LOADER_HOST;
  EXPECT_EQ(found, "") << REAL_LOADER_HOST << " holds x87 transcendental instructions:\n" << found;
}

// The lane compares exactly the modules the build ships (the build's own
// list, not the folder: a module that failed to build is missed here), so
// none escapes it and it cannot pass with none.
TEST(RealLoaderTable, EveryShippedModuleIsCompared) {
  std::vector<std::string> shipped;
  std::istringstream list(SHIPPED_MODULES);
  for (std::string path; std::getline(list, path, ',');)
    shipped.push_back(fs::path(path).filename().string());
  std::sort(shipped.begin(), shipped.end());
  ASSERT_FALSE(shipped.empty()) << "the build names no shipped module";
  std::vector<std::string> compared = gallery_files();
  std::sort(compared.begin(), compared.end());
  EXPECT_EQ(compared, shipped) << "the modules the lane compares are not the modules the build ships";
  EXPECT_EQ(gauge_test::built_module_files(), shipped) << "the build's folder does not hold every shipped module";
}

void expect_same_request(const RunRequest& back, const RunRequest& r) {
  EXPECT_EQ(back.label, r.label);
  ASSERT_EQ(back.vars.size(), r.vars.size()) << r.label;
  for (size_t i = 0; i < r.vars.size(); ++i) {
    EXPECT_EQ(back.vars[i].first, r.vars[i].first) << r.label;
    EXPECT_EQ(bits(back.vars[i].second), bits(r.vars[i].second)) << r.label;
  }
  EXPECT_EQ(back.failures, r.failures) << r.label;
  EXPECT_EQ(back.frames, r.frames) << r.label;
  EXPECT_EQ(back.clicks, r.clicks) << r.label;
  EXPECT_EQ(back.pokes, r.pokes) << r.label;
}

// The request file is how the Windows-side host learns a state: values go
// over as bit patterns, so NaN payloads, -0 and denormals arrive exactly.
TEST(RealLoaderProtocol, RequestsReadBackBitForBit) {
  RunRequest r;
  r.label = "var 61=nan frames 3";
  const double values[] = {-0.0, std::nan(""), -std::nan(""), 5e-324, 1e300,
                           -std::numeric_limits<double>::infinity(), 12.25};
  uint32_t n = 1;
  for (double v : values) r.vars.emplace_back(n++, v);
  r.failures = {6, 1};
  r.frames = 3;
  r.clicks = {{40, 250}, {0, 7}, {-5, 10000}, {-2147483647 - 1, 2147483647}};
  r.pokes = {{0x2040, 0x10}, {4, 0xFFFFFFFFu}};
  RequestFile file = parse_requests("module /x/y.gau\n" + request_lines(r) + request_lines(RunRequest{}));
  EXPECT_EQ(file.module, "/x/y.gau");
  ASSERT_EQ(file.runs.size(), 2u);
  expect_same_request(file.runs[0], r);
  for (const char* bad : {"var 1 12G4\n", "jump 3\n", "click 1\n", "click -- 3\n", "click 2147483648 0\n",
                          "var 4294967296 0\n", "var 1 10000000000000000\n", "frames -\n",
                          "poke 1\n", "poke -1 0\n", "poke 1 4294967296\n"})
    EXPECT_THROW(parse_requests(bad), std::runtime_error) << bad;
}

// Every request of every module's real table read back here, natively: a
// machine that runs no 32-bit code still catches a fault of the parser the
// Windows-side host uses.
TEST(RealLoaderProtocol, EveryTableReadsBackBitForBit) {
  for (const GalleryGauge& g : gallery_gauges()) {
    const std::string module = gauge_test::module_path(g.file);
    const std::vector<RunRequest> table = state_table(module, g);
    expect_unique_labels(g.file, table);
    std::string text = "module " + module + "\n";
    for (const RunRequest& r : table) text += request_lines(r);
    RequestFile file;
    ASSERT_NO_THROW(file = parse_requests(text)) << g.file;
    EXPECT_EQ(file.module, module);
    ASSERT_EQ(file.runs.size(), table.size()) << g.file;
    for (size_t i = 0; i < table.size(); ++i) expect_same_request(file.runs[i], table[i]);
  }
}

// ---- formatters ----

// What the substitute host's formatter leaves in a buffer pre-filled as the
// Windows-side host's is, in the same answer form.
std::string emulated_format(const FormatCase& c) {
  gh::FormatArgs args;
  args.word = [&](int i) -> uint32_t {
    if (c.kind == 'f') return i == 0 ? uint32_t(c.value) : i == 1 ? uint32_t(c.value >> 32) : 0;
    return i == 0 ? uint32_t(c.value) : 0;
  };
  args.string = [](uint32_t, size_t) { return std::string(); };
  std::string buffer(format_buffer_size, char(format_fill_byte));
  if (c.kind == 'w') {
    std::string text = gh::format_text(c.format, args, gh::FormatDialect::wsprintf);
    if (text.size() > gh::wsprintf_limit - 1) text.resize(gh::wsprintf_limit - 1);
    // Shown as the probe shows it: up to and including the first zero.
    std::string shown = text.substr(0, text.find('\0')) + '\0';
    return hex32_text(uint32_t(text.size())) + " " + bytes_hex(shown);
  }
  std::string text = gh::format_text(c.format, args, gh::FormatDialect::msvcrt);
  gh::BoundedText out = gh::msvcrt_snprintf(text, c.count);
  buffer.replace(0, out.bytes.size(), out.bytes);
  return hex32_text(uint32_t(out.result)) + " " + bytes_hex(buffer.substr(0, c.count + 1));
}

std::vector<FormatCase> format_table() {
  std::vector<FormatCase> cases;
  auto bits_of = [](double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 0.125, 0.375, -0.125, 0.5, 1.5, 2.5, -2.5, 0.005, 0.015,
                                0.025, 1.005, 12.25, 3.5, 99.99, 99.995, -9.99, -9.995, 123.45,
                                1e15, 1e16, 1e17, 123456789.125, 1e300, -1e300, 1e-300, 5e-324,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                std::nan(""), -std::nan(""), inf, -inf, 0.1, 0.2, 0.3, 2.0 / 3.0};
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> small(-200.0, 200.0);
  for (int i = 0; i < 60; ++i) values.push_back(small(random));
  // Not-a-number with and without sign, quiet and signalling, and the
  // negative quiet one Windows calls indefinite (FFF8000000000000).
  for (uint64_t b : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000000000001ull,
                     0xFFF8000000000001ull, 0x7FF0000000000001ull, 0xFFF0000000000001ull,
                     0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull}) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    values.push_back(v);
  }
  for (int i = 0; i < 20; ++i) {
    // Any bit pattern: denormals, huge exponents, NaN payloads.
    uint64_t b = random();
    double v;
    std::memcpy(&v, &b, sizeof v);
    values.push_back(v);
  }
  // The modules' format first, with their count, then the others the
  // formatter claims to know.
  const std::vector<std::string> double_formats = {
      "%05.2f", "%.2f", "%f", "%.0f", "%#.0f", "%10.3f", "%-10.3f|", "%+.1f", "% .1f", "%e",
      "%.3E", "%+e", "%g", "%G", "%.10g", "%#g", "%.3g", "%#.3G", "%.0e", "%#.0e", "%012.4f",
      "%.17g", "%5.1f"};
  for (const std::string& f : double_formats)
    for (double v : values) cases.push_back({'f', f == "%05.2f" ? 6u : 64u, f, bits_of(v)});
  // Truncation: counts around the text's length.
  for (uint32_t count : {0u, 1u, 2u, 4u, 5u, 6u, 7u})
    for (double v : {0.125, 12.25, -9.99, 123.45, inf, std::nan("")})
      cases.push_back({'f', count, "%05.2f", bits_of(v)});
  const std::vector<int32_t> ints = {0, 1, -1, 7, -7, 42, 9999, -9999, 99999, 100000, -100000,
                                     2147483647, int32_t(0x80000000u), 65535, 65536};
  const std::vector<std::string> int_formats = {"%05d", "%d", "%i", "%u", "%x", "%X", "%o", "%5d",
                                                "%-5d|", "%+d", "% d", "%#x", "%08X", "%.3d", "%c"};
  for (const std::string& f : int_formats)
    for (int32_t v : ints) {
      cases.push_back({'w', 0, f, uint32_t(v)});
      cases.push_back({'i', 64, f, uint32_t(v)});
    }
  for (uint32_t count : {0u, 3u, 5u, 6u})
    for (int32_t v : {12, 12345, -9999})
      cases.push_back({'i', count, "%05d", uint32_t(v)});
  return cases;
}

// A case as C source, e.g. _snprintf(b, 6, "%05.2f", 0.125 [3FC0000000000000]).
std::string describe_format_case(const FormatCase& c) {
  std::string value;
  if (c.kind == 'f') {
    double v;
    std::memcpy(&v, &c.value, sizeof v);
    value = number_label(v) + " [" + hex64(c.value) + "]";
  } else {
    value = std::to_string(int32_t(uint32_t(c.value)));
  }
  if (c.kind == 'w') return "wsprintfA(b, \"" + c.format + "\", " + value + ")";
  return "_snprintf(b, " + std::to_string(c.count) + ", \"" + c.format + "\", " + value + ")";
}

// An answer line as "result \"text\"", the untouched fill shown as a count.
std::string readable_answer(const std::string& line) {
  size_t space = line.find(' ');
  std::string hex = line.substr(space + 1), text;
  int32_t result = int32_t(std::stoul(line.substr(0, space), nullptr, 16));
  size_t fill = 0;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned byte = unsigned(std::stoul(hex.substr(i, 2), nullptr, 16));
    if (byte == format_fill_byte) { ++fill; continue; }
    if (fill) text += "<" + std::to_string(fill) + " untouched>";
    fill = 0;
    if (byte == 0) text += "\\0";
    else if (byte < 0x20 || byte >= 0x7F) text += "\\x" + hex.substr(i, 2);
    else text += char(byte);
  }
  if (fill) text += "<" + std::to_string(fill) + " untouched>";
  return std::to_string(result) + " \"" + text + "\"";
}

// The table through one build of the probe; every differing case is shown.
void compare_formats(const std::string& probe, const std::string& name) {
  const std::vector<FormatCase> cases = format_table();
  const fs::path dir = scratch(name);
  std::string lines;
  for (const FormatCase& c : cases) lines += format_case_line(c) + "\n";
  write_text(dir / "cases.txt", lines);
  std::string answers = run_windows_program(
      probe, {(dir / "cases.txt").string(), (dir / "answers.txt").string()}, dir, dir / "answers.txt");
  std::istringstream in(answers);
  std::string line, report;
  size_t differing = 0, compared = 0;
  for (const FormatCase& c : cases) {
    ASSERT_TRUE(std::getline(in, line)) << "the probe answered " << compared << " of "
                                        << cases.size() << " format cases";
    ++compared;
    std::string ours = emulated_format(c);
    if (line == ours) continue;
    std::string text = describe_format_case(c) + "\n  system:     " + readable_answer(line) +
                       "\n  substitute: " + readable_answer(ours) + "\n";
    report += text;
    if (++differing <= 20) ADD_FAILURE() << text;
  }
  write_text(dir / "differences.txt", report);
  EXPECT_EQ(differing, 0u) << differing << " of " << cases.size()
                           << " format cases differ; all in " << (dir / "differences.txt");
  std::printf("%zu format cases compared\n", compared);
}

// Wine's 64-bit msvcrt and user32: the same formatting source as the 32-bit
// ones, reachable where 32-bit code cannot run.
TEST(RealLoaderFormats, SubstituteFormattersAgreeWithWine64) {
  compare_formats(FORMAT_PROBE64, "formats64");
}

// The 32-bit msvcrt and user32 a module is bound to.
TEST(RealLoaderFormats, SubstituteFormattersAgreeWithWine32) {
  SKIP_WITHOUT_32_BIT_CODE();
  compare_formats(FORMAT_PROBE32, "formats32");
}

}  // namespace
