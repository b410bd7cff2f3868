#include "host/runtime/gauge_instance.h"
#include <algorithm>
#include <cstring>


#include "host/runtime/gauge_runtime.h"
#include "host/pe/hex.h"
#include "host/runtime/mouse_areas.h"
#include "framework/record_layout.h"

namespace gh {

namespace L = layout;

namespace {

std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// Service numbers the version-800 gauge callback is given at install.
constexpr uint32_t gauge_callback_install_numbers[] = {0, 1, 13};

}  // namespace

// ---- Impl helpers ----

uint32_t GaugeInstance::Impl::root() const {
  uint32_t list = machine.read_u32(header + L::gauge_header::element_list);
  if (!machine.is_mapped(list, 4)) throw EmuFault("element_list variable lies outside module memory");
  return machine.read_u32(list);
}

void GaugeInstance::Impl::call_routine(uint32_t offset, const char* name,
                                       std::initializer_list<uint32_t> args) {
  uint32_t routine = machine.read_u32(header + offset);
  if (routine == 0) return;  // a gauge without this routine has nothing to do
  machine.call(routine, args, name);
}

void GaugeInstance::Impl::stop(std::string_view what, const std::string& message) {
  faulted = true;
  // Messages from the machine already name the routine that ran, most at
  // their start, some ("memory fault ... in install routine") at the end.
  bool named = message.find(what) != std::string::npos;
  fault = one_line(info.module_file + ": " +
                   (named ? message : std::string(what) + ": " + message));
}

template <typename Work>
bool GaugeInstance::Impl::guarded(std::string_view what, Work&& work) {
  if (faulted) return false;
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    stop(what, e.what());
  } catch (...) {
    stop(what, "unknown failure");
  }
  return false;
}

std::vector<MouseArea> GaugeInstance::Impl::parse_list(uint32_t list, int width,
                                                       int height) const {
  auto record = [&](int i) {
    uint32_t r = list + uint32_t(i) * L::mouse_rect::size;
    if (list == 0 || !machine.is_mapped(r, L::mouse_rect::size))
      throw MouseListError("mouse list record " + std::to_string(i) +
                           ": lies outside module memory");
    namespace M = L::mouse_rect;
    return RawMouseRect{machine.read_u32(r + M::rect_type), machine.read_i32(r + M::x),
                        machine.read_i32(r + M::y),         machine.read_i32(r + M::width),
                        machine.read_i32(r + M::height),    machine.read_i32(r + M::cursor),
                        machine.read_u32(r + M::help_id),   machine.read_u32(r + M::mouse_flags),
                        machine.read_u32(r + M::event_id),  machine.read_u32(r + M::mouse_function)};
  };
  return parse_mouse_list(record, width, height);
}

// The gauge callback must leave the module's data as it was: the machine
// watches the image while it runs and compares the pages written.
void GaugeInstance::Impl::exercise_gauge_callback(uint32_t service_number) {
  if (info.header_version != 800 || !options.exercise_gauge_callback) return;
  uint32_t callback = machine.read_u32(header + L::gauge_header::gauge_callback);
  if (callback == 0) return;
  const bool unchanged = machine.unchanged_by(base, pe.size_of_image, [&] {
    machine.call(callback, {header, service_number, 0}, [&] {
      return "gauge callback (service " + std::to_string(service_number) + ")";
    });
  });
  if (!unchanged)
    throw EmuFault("gauge callback with service " + std::to_string(service_number) +
                   " changed module data");
}

// ---- GaugeInstance ----

GaugeInstance::GaugeInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<GaugeInstance> GaugeInstance::load(const std::string& path,
                                                   HostEnvironment& env,
                                                   RuntimeOptions options) {
  return load(read_module(path), path, env, options);
}

std::unique_ptr<GaugeInstance> GaugeInstance::load(const PeImage& module,
                                                   const std::string& path,
                                                   HostEnvironment& env,
                                                   RuntimeOptions options) {
  auto impl = std::make_unique<Impl>(env, options);
  impl->load(path, module);
  return std::unique_ptr<GaugeInstance>(new GaugeInstance(std::move(impl)));
}

GaugeInstance::~GaugeInstance() {
  Impl& g = *impl_;
  if (g.installed) kill();
  g.guarded("module_deinit", [&] {
    if (!g.module_started) return;
    uint32_t deinit = g.machine.read_u32(g.linkage + L::linkage::module_deinit);
    if (deinit != 0) g.machine.call(deinit, {}, "module_deinit");
    g.module_started = false;
  });
}

const GaugeInfo& GaugeInstance::info() const { return impl_->info; }

bool GaugeInstance::install() {
  Impl& g = *impl_;
  return g.guarded("install routine", [&] {
    if (g.installed) throw EmuFault("install called twice without kill");
    if (!g.module_started) {
      uint32_t init = g.machine.read_u32(g.linkage + L::linkage::module_init);
      if (init != 0) g.machine.call(init, {}, "module_init");
      g.module_started = true;
    }
    g.call_routine(L::gauge_header::install_routine, "install routine", {g.base});
    g.installed = true;
    if (g.info.header_version == 800) {
      uint32_t list = g.machine.read_u32(g.header + L::gauge_header::mouse_rects);
      g.areas = list == 0 ? std::vector<MouseArea>{}
                          : g.parse_list(list, g.info.background_width,
                                         g.info.background_height);
      for (uint32_t n : gauge_callback_install_numbers) g.exercise_gauge_callback(n);
    }
  });
}

bool GaugeInstance::initialize() {
  Impl& g = *impl_;
  return g.guarded("initialize routine", [&] {
    g.call_routine(L::gauge_header::initialize_routine, "initialize routine", {});
  });
}

bool GaugeInstance::update() {
  Impl& g = *impl_;
  return g.guarded("update routine", [&] {
    if (!g.installed) throw EmuFault("update before install");
    g.call_routine(L::gauge_header::update_routine, "update routine", {});
    g.exercise_gauge_callback(uint32_t(g.updates++ % 16));
  });
}

bool GaugeInstance::generate(uint32_t phase) {
  Impl& g = *impl_;
  return g.guarded("generate routine", [&] {
    g.call_routine(L::gauge_header::generate_routine, "generate routine", {phase});
  });
}

bool GaugeInstance::draw() {
  Impl& g = *impl_;
  return g.guarded("draw routine", [&] {
    if (!g.installed) throw EmuFault("draw before install");
    g.call_routine(L::gauge_header::draw_routine, "draw routine", {});
  });
}

bool GaugeInstance::kill() {
  Impl& g = *impl_;
  return g.guarded("kill routine", [&] {
    if (!g.installed) return;
    g.installed = false;
    g.call_routine(L::gauge_header::kill_routine, "kill routine", {});
    g.mouse_registered = false;
    g.mouse_list = 0;
    g.areas.clear();
    g.elements.clear();
    uint32_t deinit = g.machine.read_u32(g.linkage + L::linkage::module_deinit);
    g.module_started = false;
    if (deinit != 0) g.machine.call(deinit, {}, "module_deinit");
  });
}

bool GaugeInstance::frame() { return update() && generate(0) && draw(); }

bool GaugeInstance::installed() const { return impl_->installed; }
bool GaugeInstance::faulted() const { return impl_->faulted; }
const std::string& GaugeInstance::fault_message() const { return impl_->fault; }

const std::vector<ElementState>& GaugeInstance::elements() const { return impl_->elements; }

const Image* GaugeInstance::image(uint32_t resource_id) const {
  return impl_->engine->image(resource_id);
}

std::vector<MouseArea> GaugeInstance::mouse_areas() const {
  const Impl& g = *impl_;
  if (!g.installed || g.faulted) return {};
  if (g.info.header_version == 800 || g.mouse_registered) return g.areas;
  return {};
}

ClickResult GaugeInstance::click(int x, int y) {
  Impl& g = *impl_;
  ClickResult r;
  std::vector<MouseArea> areas = mouse_areas();
  std::optional<size_t> hit = hit_area(areas, x, y);
  if (!hit) return r;
  const MouseArea& a = areas[*hit];
  r.inside_gauge = true;
  r.area = a;
  r.cursor = a.cursor;
  // An area without a help number shows that of the nearest enclosing one.
  r.help_id = a.help_id;
  for (int p = a.parent; r.help_id == 0 && p >= 0; p = areas[p].parent)
    r.help_id = areas[p].help_id;
  if (a.is_parent || (a.mouse_flags & mouse_left_click) == 0) return r;
  r.hit = true;
  if (a.event_id != 0) {
    g.env.send_key_event(a.event_id, 0);
    r.event_sent = a.event_id;
  }
  if (a.function != 0) {
    r.function_called = true;
    std::string what = "mouse function " + hex(a.function);
    g.guarded(what, [&] {
      r.function_result = g.machine.call(a.function, {uint32_t(x), uint32_t(y)}, what);
    });
  }
  return r;
}

const std::vector<ServiceCall>& GaugeInstance::service_calls() const { return impl_->calls; }
std::set<uint32_t> GaugeInstance::variables_read() const {
  return impl_->engine ? impl_->engine->variables_read() : std::set<uint32_t>{};
}
void GaugeInstance::clear_service_calls() { impl_->calls.clear(); }
HostEnvironment& GaugeInstance::environment() { return impl_->env; }
Machine& GaugeInstance::machine() { return impl_->machine; }
uint32_t GaugeInstance::module_base() const { return impl_->base; }
uint32_t GaugeInstance::header_address() const { return impl_->header; }

uint32_t GaugeInstance::root_element() const {
  try {
    return impl_->root();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace gh
