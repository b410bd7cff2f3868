// The Windows-side host of the real-loader lane: a 32-bit console program
// that loads a gauge module with LoadLibraryA (the Windows loader maps,
// relocates and binds it to the system's msvcrt and user32), gives it a
// services table of native stdcall functions and runs it on the real CPU.
// The services, the element engine, mouse lists, clicks and key events are
// the substitute host's own code (GaugeServices), compiled here over
// NativeMachine; what differs from the substitute host is exactly the
// loader, the CPU and the C runtime.
//
//   real_loader_host.exe REQUESTS OUTPUT
//   real_loader_host.exe --load MODULE   (loads and frees it: the Wine
//                                         root's check, scripts/wine-root.sh)
//
// REQUESTS: a request file (run_text.h); each run loads the module afresh
// and appends its text to OUTPUT. Exit 0 after all runs, 2 on a bad request
// or a module that cannot be loaded, 3 on a crash in module code.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/runtime/gauge_services.h"
#include "tests/real_loader/windows/native_machine.h"
#include "framework/record_layout.h"
#include "tests/real_loader/run_text.h"

namespace L = layout;
namespace S = layout::slot;

namespace real_loader {
namespace {

[[noreturn]] void die(int code, const std::string& message) {
  std::fprintf(stderr, "real_loader_host: %s\n", message.c_str());
  std::fflush(stderr);
  ExitProcess(UINT(code));
}

std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class NativeGauge;
NativeGauge* current = nullptr;  // the gauge whose services module code calls

class NativeGauge final : public GaugeUnderTest {
 public:
  NativeGauge(const std::string& path, gh::HostEnvironment& env) {
    module_ = LoadLibraryA(windows_path(path).c_str());
    if (module_ == nullptr)
      die(2, path + ": LoadLibraryA failed with error " + std::to_string(GetLastError()));
    const uint32_t base = uint32_t(uintptr_t(module_));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module_);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const char*>(module_) +
                                                          dos->e_lfanew);
    const uint32_t linkage = uint32_t(uintptr_t(GetProcAddress(module_, "Linkage")));
    const uint32_t imports = uint32_t(uintptr_t(GetProcAddress(module_, "ImportTable")));
    if (linkage == 0 || imports == 0) die(2, path + ": no Linkage or ImportTable export");
    m_.set_module(base, nt->OptionalHeader.SizeOfImage);
    const uint32_t header = m_.read_u32(linkage + L::linkage::gauges);
    gauge_ = {.module_file = path.substr(path.find_last_of("/\\") + 1),
              .base = base,
              .image_size = nt->OptionalHeader.SizeOfImage,
              .linkage = linkage,
              .header = header,
              .header_version = m_.read_u32(header + L::gauge_header::header_version)};
    HMODULE handle = module_;
    services_ = std::make_unique<gh::GaugeServices>(
        m_, env,
        [handle](uint32_t id) -> std::optional<std::span<const uint8_t>> {
          // The bitmap as the loader sees it: FindResource / LoadResource.
          HRSRC r = FindResourceA(handle, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
          if (r == nullptr) return std::nullopt;
          HGLOBAL g = LoadResource(handle, r);
          const void* p = g ? LockResource(g) : nullptr;
          if (p == nullptr) return std::nullopt;
          return std::span<const uint8_t>(static_cast<const uint8_t*>(p), SizeofResource(handle, r));
        },
        gauge_);
    const uint32_t table = build_services_table();
    for (uint32_t e = imports; m_.read_u32(e) != 0; e += L::import_entry::size)
      if (m_.read_u32(e) == L::import_entry::services_id) m_.write_u32(e + 4, table);
    current = this;
    services_->guarded("module_init", [&] { services_->start_module(); });
  }

  ~NativeGauge() override {
    services_.reset();  // kills and calls module_deinit as the substitute host does
    current = nullptr;
    FreeLibrary(module_);
  }

  bool install() override { return services_->install(); }
  bool initialize() override { return services_->initialize(); }
  bool frame() override { return services_->frame(); }
  bool kill() override { return services_->kill(); }
  std::string fault() const override { return services_->fault_message(); }
  const std::vector<gh::ElementState>& elements() const override { return services_->elements(); }
  gh::ClickResult click(int x, int y) override { return services_->click(x, y); }
  void set_boundary_log(gh::BoundaryLog* log) override { services_->set_boundary_log(log); }
  const gh::GuestMachine& machine() const override { return m_; }
  AddressSpace address_space() const override {
    return {gauge_.base, gauge_.image_size, m_.arena_begin(), m_.arena_in_use_end()};
  }
  void poke(uint32_t address, uint32_t value) override { m_.write_u32(address, value); }

  // A service called by module code. An exception must not unwind through
  // module frames (they have no unwind tables): a failing service abandons
  // the module's call, which fails with the service's message, as a trap's
  // failure fails the routine that called it in the substitute host.
  static uint32_t serve(const gh::ServiceSlot& slot, std::span<const uint32_t> args) {
    std::exception_ptr failure;
    try {
      current->services_->serve(slot, args);
      return 0;
    } catch (...) {
      failure = std::current_exception();
    }
    current->m_.abandon_call(slot.name, std::move(failure));
  }
  static void unknown_slot(const char* name, uint32_t slot) {
    current->m_.abandon_call(name, std::make_exception_ptr(gh::EmuFault(
                                       "called unknown service slot " + std::to_string(slot))));
  }

 private:
  uint32_t build_services_table();

  NativeMachine m_;
  HMODULE module_ = nullptr;
  gh::LoadedGauge gauge_;
  std::unique_ptr<gh::GaugeServices> services_;
};

// One native stdcall entry per row of the slot table, taking that row's
// argument words; every other slot ends the process naming itself.
template <size_t Row, int Count = gh::service_slots[Row].arg_count>
struct Entry;
template <size_t Row>
struct Entry<Row, 1> {
  static uint32_t __stdcall call(uint32_t a0) {
    NativeMachine::service_called(uint32_t(uintptr_t(__builtin_frame_address(0))) + 4);
    const uint32_t a[] = {a0};
    return NativeGauge::serve(gh::service_slots[Row], a);
  }
};
template <size_t Row>
struct Entry<Row, 2> {
  static uint32_t __stdcall call(uint32_t a0, uint32_t a1) {
    NativeMachine::service_called(uint32_t(uintptr_t(__builtin_frame_address(0))) + 4);
    const uint32_t a[] = {a0, a1};
    return NativeGauge::serve(gh::service_slots[Row], a);
  }
};
template <size_t Row>
struct Entry<Row, 3> {
  static uint32_t __stdcall call(uint32_t a0, uint32_t a1, uint32_t a2) {
    NativeMachine::service_called(uint32_t(uintptr_t(__builtin_frame_address(0))) + 4);
    const uint32_t a[] = {a0, a1, a2};
    return NativeGauge::serve(gh::service_slots[Row], a);
  }
};

template <uint32_t Slot>
void __cdecl unknown_slot() {
  static const std::string name = "service slot " + std::to_string(Slot);
  NativeGauge::unknown_slot(name.c_str(), Slot);
}

template <uint32_t... Slots>
constexpr std::array<void (*)(), sizeof...(Slots)> unknown_slots(std::integer_sequence<uint32_t, Slots...>) {
  return {&unknown_slot<Slots>...};
}

template <size_t... Rows>
std::array<uintptr_t, sizeof...(Rows)> entries(std::index_sequence<Rows...>) {
  return {reinterpret_cast<uintptr_t>(&Entry<Rows>::call)...};
}

uint32_t NativeGauge::build_services_table() {
  const uint32_t table = m_.alloc(S::table_size * 4, 4);
  auto unknown = unknown_slots(std::make_integer_sequence<uint32_t, S::table_size>{});
  for (uint32_t s = 0; s < S::table_size; ++s)
    m_.write_u32(table + 4 * s, uint32_t(uintptr_t(unknown[s])));
  const auto known = entries(std::make_index_sequence<gh::service_slots.size()>{});
  for (size_t row = 0; row < known.size(); ++row)
    m_.write_u32(table + 4 * gh::service_slots[row].slot, uint32_t(known[row]));
  return table;
}

LONG WINAPI crash(EXCEPTION_POINTERS* info) {
  char line[96];
  std::snprintf(line, sizeof line, "crash: exception %08lX at %p",
                info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
  die(3, line);
}

std::string read_file(const std::string& path) {
  std::ifstream in(windows_path(path), std::ios::binary);
  if (!in) die(2, "cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace
}  // namespace real_loader

int main(int argc, char** argv) {
  using namespace real_loader;
  SetUnhandledExceptionFilter(crash);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
    HMODULE module = LoadLibraryA(windows_path(argv[2]).c_str());
    if (module == nullptr)
      die(2, std::string(argv[2]) + ": LoadLibraryA failed with error " + std::to_string(GetLastError()));
    if (GetProcAddress(module, "Linkage") == nullptr) die(2, std::string(argv[2]) + ": no Linkage export");
    FreeLibrary(module);
    return 0;
  }
  if (argc != 3) die(2, "usage: real_loader_host.exe REQUESTS OUTPUT | --load MODULE");
  RequestFile requests;
  try {
    requests = parse_requests(read_file(argv[1]));
  } catch (const std::exception& e) {
    die(2, e.what());
  }
  std::FILE* out = std::fopen(windows_path(argv[2]).c_str(), "wb");
  if (out == nullptr) die(2, std::string("cannot write ") + argv[2]);
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  std::string head = std::string("host windows wow64=") + (wow64 ? "1" : "0") + "\n";
  std::fwrite(head.data(), 1, head.size(), out);
  const std::string module_bytes = read_file(requests.module);
  for (const RunRequest& r : requests.runs) {
    gh::HostEnvironment env;
    prepare_environment(env, r);
    std::string text;
    {
      NativeGauge gauge(requests.module, env);
      // Where the loader put the module: a comment, not compared.
      text = "# loaded at " + hex32(gauge.address_space().module_base) + "\n";
      text += run_text(gauge, env, r, module_bytes);
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
  }
  std::fclose(out);
  return 0;
}
