// The Windows-side host of the real-loader lane: a 32-bit console program
// that loads a gauge module with LoadLibraryA (the Windows loader maps,
// relocates and binds it to the system's msvcrt and user32), gives it a
// services table of native stdcall functions and runs it on the real CPU.
// The element engine, mouse lists and key events are the substitute host's
// own code, compiled here over NativeMachine; what differs from the
// substitute host is exactly the loader, the CPU and the C runtime.
//
//   real_loader_host.exe REQUESTS OUTPUT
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

#include "host/runtime/element_engine.h"
#include "host/runtime/mouse_areas.h"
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

constexpr uint32_t gauge_callback_install_numbers[] = {0, 1, 13};

class NativeGauge final : public GaugeUnderTest {
 public:
  NativeGauge(const std::string& path, gh::HostEnvironment& env) : env_(env) {
    module_ = LoadLibraryA(windows_path(path).c_str());
    if (module_ == nullptr)
      die(2, path + ": LoadLibraryA failed with error " + std::to_string(GetLastError()));
    base_ = uint32_t(uintptr_t(module_));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module_);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const char*>(module_) +
                                                          dos->e_lfanew);
    image_size_ = nt->OptionalHeader.SizeOfImage;
    linkage_ = uint32_t(uintptr_t(GetProcAddress(module_, "Linkage")));
    uint32_t imports = uint32_t(uintptr_t(GetProcAddress(module_, "ImportTable")));
    if (linkage_ == 0 || imports == 0) die(2, path + ": no Linkage or ImportTable export");
    header_ = m_.read_u32(linkage_ + L::linkage::gauges);
    version_ = m_.read_u32(header_ + L::gauge_header::header_version);
    build_services_table();
    for (uint32_t e = imports; m_.read_u32(e) != 0; e += L::import_entry::size)
      if (m_.read_u32(e) == L::import_entry::services_id) m_.write_u32(e + 4, services_);
    HMODULE handle = module_;
    engine_ = std::make_unique<gh::ElementEngine>(
        m_, env_,
        [handle](uint32_t id) -> std::optional<std::span<const uint8_t>> {
          // The bitmap as the loader sees it: FindResource / LoadResource.
          HRSRC r = FindResourceA(handle, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
          if (r == nullptr) return std::nullopt;
          HGLOBAL g = LoadResource(handle, r);
          const void* p = g ? LockResource(g) : nullptr;
          if (p == nullptr) return std::nullopt;
          return std::span<const uint8_t>(static_cast<const uint8_t*>(p), SizeofResource(handle, r));
        },
        base_, version_);
    current = this;
    guarded("module_init", [&] { call_linkage(L::linkage::module_init, "module_init"); });
    module_started_ = true;
  }

  ~NativeGauge() override {
    if (installed_) kill();
    if (module_started_ && fault_.empty()) call_linkage(L::linkage::module_deinit, "module_deinit");
    current = nullptr;
    FreeLibrary(module_);
  }

  bool install() override {
    return guarded("install routine", [&] {
      if (!module_started_) {
        call_linkage(L::linkage::module_init, "module_init");
        module_started_ = true;
      }
      routine(L::gauge_header::install_routine, "install routine", {base_});
      installed_ = true;
      if (version_ == 800) {
        uint32_t list = m_.read_u32(header_ + L::gauge_header::mouse_rects);
        areas_ = list == 0 ? std::vector<gh::MouseArea>{}
                           : parse_list(list, engine_->background_width(), engine_->background_height());
        for (uint32_t n : gauge_callback_install_numbers) exercise_gauge_callback(n);
      }
    });
  }
  bool initialize() override {
    return guarded("initialize routine",
                   [&] { routine(L::gauge_header::initialize_routine, "initialize routine", {}); });
  }
  bool frame() override {
    return guarded("update routine", [&] {
             routine(L::gauge_header::update_routine, "update routine", {});
             exercise_gauge_callback(uint32_t(updates_++ % 16));
           }) &&
           guarded("generate routine",
                   [&] { routine(L::gauge_header::generate_routine, "generate routine", {0}); }) &&
           guarded("draw routine", [&] { routine(L::gauge_header::draw_routine, "draw routine", {}); });
  }
  bool kill() override {
    return guarded("kill routine", [&] {
      if (!installed_) return;
      installed_ = false;
      routine(L::gauge_header::kill_routine, "kill routine", {});
      mouse_registered_ = false;
      mouse_list_ = 0;
      areas_.clear();
      elements_.clear();
      module_started_ = false;
      call_linkage(L::linkage::module_deinit, "module_deinit");
    });
  }
  std::string fault() const override { return fault_; }
  const std::vector<gh::ElementState>& elements() const override { return elements_; }
  const std::vector<gh::ServiceCall>& service_calls() const override { return calls_; }
  AddressSpace address_space() const override {
    return {base_, image_size_, m_.arena_begin(), m_.arena_end()};
  }

  gh::ClickResult click(int x, int y) override {
    gh::ClickResult r;
    std::vector<gh::MouseArea> areas;
    if (installed_ && fault_.empty() && (version_ == 800 || mouse_registered_)) areas = areas_;
    std::optional<size_t> hit = gh::hit_area(areas, x, y);
    if (!hit) return r;
    const gh::MouseArea& a = areas[*hit];
    r.inside_gauge = true;
    r.area = a;
    r.cursor = a.cursor;
    r.help_id = a.help_id;
    for (int p = a.parent; r.help_id == 0 && p >= 0; p = areas[size_t(p)].parent)
      r.help_id = areas[size_t(p)].help_id;
    if (a.is_parent || (a.mouse_flags & gh::mouse_left_click) == 0) return r;
    r.hit = true;
    if (a.event_id != 0) {
      env_.send_key_event(a.event_id, 0);
      r.event_sent = a.event_id;
    }
    if (a.function != 0) {
      r.function_called = true;
      guarded("mouse function", [&] {
        r.function_result = m_.call(a.function, {uint32_t(x), uint32_t(y)}, "mouse function");
      });
    }
    return r;
  }

  // A service called by module code: logged, then done. An exception must
  // not unwind through module frames (they have no unwind tables), so a
  // failing service ends the process with its message.
  uint32_t service(uint32_t slot, const char* name, const uint32_t* a, int count) {
    calls_.push_back({slot, name, std::vector<uint32_t>(a, a + count)});
    try {
      switch (slot) {
        case S::element_list_install: engine_->install(a[0], a[1]); break;
        case S::element_list_update: engine_->update(a[0]); break;
        case S::element_list_plot: elements_ = engine_->plot(a[0]); break;
        case S::element_list_kill: engine_->kill(a[0]); break;
        case S::mouse_list_install:
          if (a[1] != header_) throw gh::EmuFault("mouse_list_install: header is not this gauge's");
          areas_ = parse_list(a[0], m_.read_i32(a[2]), m_.read_i32(a[2] + 4));
          mouse_list_ = a[0];
          mouse_registered_ = false;
          break;
        case S::mouse_list_register:
          if (a[0] == 0 || a[0] != mouse_list_) throw gh::EmuFault("mouse_list_register: list was not installed");
          mouse_registered_ = true;
          break;
        case S::mouse_list_unregister:
          if (a[0] == mouse_list_) mouse_registered_ = false;
          break;
        case S::trigger_key_event: env_.send_key_event(a[0], a[1]); break;
        case S::initialize_var:
        case S::lookup_var: engine_->refresh_var(a[0]); break;
        default: break;
      }
    } catch (const std::exception& e) {
      die(3, std::string(name) + " failed: " + e.what());
    }
    return 0;
  }

 private:
  template <typename Work>
  bool guarded(const std::string& what, Work&& work) {
    if (!fault_.empty()) return false;
    try {
      work();
      return true;
    } catch (const std::exception& e) {
      fault_ = what + ": " + e.what();
    }
    return false;
  }

  void call_linkage(uint32_t offset, const char* name) {
    uint32_t f = m_.read_u32(linkage_ + offset);
    if (f != 0) m_.call(f, {}, name);
  }

  void routine(uint32_t offset, const char* name, std::initializer_list<uint32_t> args) {
    uint32_t f = m_.read_u32(header_ + offset);
    if (f != 0) m_.call(f, args, name);
  }

  std::vector<gh::MouseArea> parse_list(uint32_t list, int width, int height) const {
    auto record = [&](int i) {
      namespace M = L::mouse_rect;
      uint32_t r = list + uint32_t(i) * M::size;
      return gh::RawMouseRect{m_.read_u32(r + M::rect_type), m_.read_i32(r + M::x),
                              m_.read_i32(r + M::y),         m_.read_i32(r + M::width),
                              m_.read_i32(r + M::height),    m_.read_i32(r + M::cursor),
                              m_.read_u32(r + M::help_id),   m_.read_u32(r + M::mouse_flags),
                              m_.read_u32(r + M::event_id),  m_.read_u32(r + M::mouse_function)};
    };
    return gh::parse_mouse_list(record, width, height);
  }

  void exercise_gauge_callback(uint32_t service_number) {
    if (version_ != 800) return;
    uint32_t callback = m_.read_u32(header_ + L::gauge_header::gauge_callback);
    if (callback == 0) return;
    std::vector<uint8_t> before(image_size_), after(image_size_);
    // Only the writable sections can change; reading the image whole is
    // what the substitute host compares.
    m_.read(base_, before.data(), before.size());
    m_.call(callback, {header_, service_number, 0}, "gauge callback");
    m_.read(base_, after.data(), after.size());
    if (before != after)
      throw gh::EmuFault("gauge callback with service " + std::to_string(service_number) +
                         " changed module data");
  }

  void build_services_table();

  gh::HostEnvironment& env_;
  NativeMachine m_;
  HMODULE module_ = nullptr;
  uint32_t base_ = 0, image_size_ = 0, linkage_ = 0, header_ = 0, version_ = 0;
  uint32_t services_ = 0;
  std::unique_ptr<gh::ElementEngine> engine_;
  bool module_started_ = false, installed_ = false;
  std::string fault_;
  std::vector<gh::ElementState> elements_;
  std::vector<gh::ServiceCall> calls_;
  std::vector<gh::MouseArea> areas_;
  uint32_t mouse_list_ = 0;
  bool mouse_registered_ = false;
  uint64_t updates_ = 0;
};

// One native stdcall function per slot the modules use, with that slot's
// argument count; every other slot ends the process naming itself.
template <uint32_t Slot, int Count>
struct Service;
#define SERVICE(slot_name, count, params, ...)                                            \
  template <>                                                                            \
  struct Service<S::slot_name, count> {                                                  \
    static uint32_t __stdcall entry params {                                             \
      const uint32_t a[] = {__VA_ARGS__};                                                \
      return current->service(S::slot_name, #slot_name, a, count);                       \
    }                                                                                    \
  };
SERVICE(element_list_query, 1, (uint32_t a0), a0)
SERVICE(element_list_install, 2, (uint32_t a0, uint32_t a1), a0, a1)
SERVICE(element_list_initialize, 1, (uint32_t a0), a0)
SERVICE(element_list_update, 1, (uint32_t a0), a0)
SERVICE(element_list_generate, 2, (uint32_t a0, uint32_t a1), a0, a1)
SERVICE(element_list_plot, 1, (uint32_t a0), a0)
SERVICE(element_list_kill, 1, (uint32_t a0), a0)
SERVICE(mouse_list_install, 3, (uint32_t a0, uint32_t a1, uint32_t a2), a0, a1, a2)
SERVICE(mouse_list_register, 2, (uint32_t a0, uint32_t a1), a0, a1)
SERVICE(mouse_list_unregister, 2, (uint32_t a0, uint32_t a1), a0, a1)
SERVICE(trigger_key_event, 2, (uint32_t a0, uint32_t a1), a0, a1)
SERVICE(initialize_var, 1, (uint32_t a0), a0)
SERVICE(lookup_var, 1, (uint32_t a0), a0)
#undef SERVICE

template <uint32_t Slot>
void __cdecl unknown_slot() {
  die(3, "called unknown service slot " + std::to_string(Slot));
}

template <uint32_t... Slots>
constexpr std::array<void (*)(), sizeof...(Slots)> unknown_slots(std::integer_sequence<uint32_t, Slots...>) {
  return {&unknown_slot<Slots>...};
}

void NativeGauge::build_services_table() {
  services_ = m_.alloc(S::table_size * 4, 4);
  auto unknown = unknown_slots(std::make_integer_sequence<uint32_t, S::table_size>{});
  for (uint32_t s = 0; s < S::table_size; ++s)
    m_.write_u32(services_ + 4 * s, uint32_t(uintptr_t(unknown[s])));
  auto set = [&](uint32_t slot, auto* f) { m_.write_u32(services_ + 4 * slot, uint32_t(uintptr_t(f))); };
  set(S::element_list_query, &Service<S::element_list_query, 1>::entry);
  set(S::element_list_install, &Service<S::element_list_install, 2>::entry);
  set(S::element_list_initialize, &Service<S::element_list_initialize, 1>::entry);
  set(S::element_list_update, &Service<S::element_list_update, 1>::entry);
  set(S::element_list_generate, &Service<S::element_list_generate, 2>::entry);
  set(S::element_list_plot, &Service<S::element_list_plot, 1>::entry);
  set(S::element_list_kill, &Service<S::element_list_kill, 1>::entry);
  set(S::mouse_list_install, &Service<S::mouse_list_install, 3>::entry);
  set(S::mouse_list_register, &Service<S::mouse_list_register, 2>::entry);
  set(S::mouse_list_unregister, &Service<S::mouse_list_unregister, 2>::entry);
  set(S::trigger_key_event, &Service<S::trigger_key_event, 2>::entry);
  set(S::initialize_var, &Service<S::initialize_var, 1>::entry);
  set(S::lookup_var, &Service<S::lookup_var, 1>::entry);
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
  if (argc != 3) die(2, "usage: real_loader_host.exe REQUESTS OUTPUT");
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
  for (const RunRequest& r : requests.runs) {
    gh::HostEnvironment env;
    prepare_environment(env, r);
    std::string text;
    {
      NativeGauge gauge(requests.module, env);
      // Where the loader put the module: a comment, not compared.
      text = "# loaded at " + hex32(gauge.address_space().module_base) + "\n";
      text += run_text(gauge, env, r);
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
  }
  std::fclose(out);
  return 0;
}
