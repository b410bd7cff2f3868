/*
 * Runs one gauge's routines in the emulated machine and answers the services its module calls
 * back. Lifecycle methods read routine addresses from the gauge header or Linkage and call them
 * through guarded, which returns a bool; stop records a one-line fault. serve logs each service
 * call and dispatches it by slot to the element engine, the mouse list state or the environment's
 * key events. These share the installed_ and module_started_ flags, the installed mouse list, its
 * areas and the last plotted elements. install must come before update and draw, and kill undoes
 * install and runs module_deinit.
 */
#include "host/runtime/gauge_services.h"

#include <algorithm>

#include "host/pe/hex.h"
#include "host/runtime/mouse_areas.h"

namespace gh {

namespace L = layout;
namespace S = layout::slot;

namespace {

// Keeps fault_message on one line, whatever the machine's message holds.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// Service numbers the version-800 gauge callback is given at install.
constexpr uint32_t gauge_callback_install_numbers[] = {0, 1, 13};

}  // namespace

const ServiceSlot* find_service_slot(uint32_t slot) {
  // Linear search; an unknown slot gives null.
  for (const ServiceSlot& s : service_slots)
    if (s.slot == slot) return &s;
  return nullptr;
}

GaugeServices::GaugeServices(GuestMachine& machine, HostEnvironment& env, BitmapLookup bitmaps,
                             LoadedGauge gauge, bool exercise_gauge_callback)
    : m_(machine), env_(env), gauge_(std::move(gauge)),
      exercise_gauge_callback_(exercise_gauge_callback),
      engine_(machine, env, std::move(bitmaps), gauge_.base, gauge_.header_version) {}

GaugeServices::~GaugeServices() {
  // kill also runs module_deinit and clears module_started_, so the check below keeps
  // module_deinit from running twice.
  if (installed_) kill();
  guarded("module_deinit", [&] {
    if (!module_started_) return;
    module_started_ = false;
    call_linkage(L::linkage::module_deinit, "module_deinit");
  });
}

void GaugeServices::set_boundary_log(BoundaryLog* log) {
  boundary_ = log;
  // The element engine gets the log too, so its crossings are recorded along with these.
  engine_.set_boundary_log(log);
}

void GaugeServices::stop(std::string_view what, const std::string& message) {
  faulted_ = true;
  // Messages from the machine already name the routine that ran, most at
  // their start, some ("memory fault ... in install routine") at the end.
  bool named = message.find(what) != std::string::npos;
  fault_ = one_line(gauge_.module_file + ": " +
                    (named ? message : std::string(what) + ": " + message));
}

uint32_t GaugeServices::root() const {
  // Read on each call, so the result follows whatever root the module has stored in its
  // element_list variable.
  uint32_t list = m_.read_u32(gauge_.header + L::gauge_header::element_list);
  if (!m_.is_mapped(list, 4)) throw EmuFault("element_list variable lies outside module memory");
  return m_.read_u32(list);
}

void GaugeServices::call_linkage(uint32_t offset, const char* name) {
  uint32_t f = m_.read_u32(gauge_.linkage + offset);
  // A zero pointer means the module has no such routine, and the call is skipped.
  if (f != 0) m_.call(f, {}, name);
}

void GaugeServices::call_routine(uint32_t offset, const char* name,
                                 std::initializer_list<uint32_t> args) {
  uint32_t routine = m_.read_u32(gauge_.header + offset);
  if (routine == 0) return;  // a gauge without this routine has nothing to do
  m_.call(routine, args, name);
}

std::vector<MouseArea> GaugeServices::parse_list(uint32_t list, int width, int height) const {
  // parse_mouse_list pulls records by index through this. A null list, or an unmapped record,
  // throws MouseListError naming the record index.
  auto record = [&](int i) {
    uint32_t r = list + uint32_t(i) * L::mouse_rect::size;
    if (list == 0 || !m_.is_mapped(r, L::mouse_rect::size))
      throw MouseListError("mouse list record " + std::to_string(i) +
                           ": lies outside module memory");
    namespace M = L::mouse_rect;
    return RawMouseRect{m_.read_u32(r + M::rect_type), m_.read_i32(r + M::x),
                        m_.read_i32(r + M::y),         m_.read_i32(r + M::width),
                        m_.read_i32(r + M::height),    m_.read_i32(r + M::cursor),
                        m_.read_u32(r + M::help_id),   m_.read_u32(r + M::mouse_flags),
                        m_.read_u32(r + M::event_id),  m_.read_u32(r + M::mouse_function)};
  };
  return parse_mouse_list(record, width, height);
}

// The gauge callback must leave the module's data as it was.
void GaugeServices::exercise_gauge_callback(uint32_t service_number) {
  // Runs only for version 800 headers and only when the option is on. It is called with the
  // header, the service number and 0.
  if (gauge_.header_version != 800 || !exercise_gauge_callback_) return;
  uint32_t callback = m_.read_u32(gauge_.header + L::gauge_header::gauge_callback);
  if (callback == 0) return;
  // It returns nothing the host may rely on: EAX is not looked at.
  const bool unchanged = m_.unchanged_by(gauge_.base, gauge_.image_size, [&] {
    m_.call(callback, {gauge_.header, service_number, 0}, [&] {
      return "gauge callback (service " + std::to_string(service_number) + ")";
    });
  });
  // The event is logged before the unchanged check, so the log shows the call even when it then
  // faults.
  if (boundary_ != nullptr)
    boundary_->push_back({.kind = BoundaryEvent::Kind::gauge_callback, .words = {service_number}});
  if (!unchanged)
    throw EmuFault("gauge callback with service " + std::to_string(service_number) +
                   " changed module data");
}

void GaugeServices::start_module() {
  call_linkage(L::linkage::module_init, "module_init");
  // Set only after module_init returns, so a module_init that throws leaves the module counted as
  // not started.
  module_started_ = true;
}

bool GaugeServices::install() {
  return guarded("install routine", [&] {
    if (installed_) throw EmuFault("install called twice without kill");
    // A kill ran module_deinit, so a reinstall runs module_init again first.
    if (!module_started_) start_module();
    call_routine(L::gauge_header::install_routine, "install routine", {gauge_.base});
    // Set after the install routine returns, so an install that faults leaves the gauge not
    // installed.
    installed_ = true;
    if (gauge_.header_version == 800) {
      uint32_t list = m_.read_u32(gauge_.header + L::gauge_header::mouse_rects);
      // The version-800 header's mouse list is parsed against the background size. A null list
      // gives no areas.
      areas_ = list == 0 ? std::vector<MouseArea>{}
                         : parse_list(list, background_width(), background_height());
      for (uint32_t n : gauge_callback_install_numbers) exercise_gauge_callback(n);
    }
  });
}

bool GaugeServices::initialize() {
  return guarded("initialize routine", [&] {
    call_routine(L::gauge_header::initialize_routine, "initialize routine", {});
  });
}

bool GaugeServices::update() {
  return guarded("update routine", [&] {
    if (!installed_) throw EmuFault("update before install");
    call_routine(L::gauge_header::update_routine, "update routine", {});
    // Service numbers cycle 0 to 15. Example: the 5th update passes 4, and the 17th passes 0
    // again.
    exercise_gauge_callback(uint32_t(updates_++ % 16));
  });
}

bool GaugeServices::generate(uint32_t phase) {
  return guarded("generate routine", [&] {
    call_routine(L::gauge_header::generate_routine, "generate routine", {phase});
  });
}

bool GaugeServices::draw() {
  return guarded("draw routine", [&] {
    if (!installed_) throw EmuFault("draw before install");
    call_routine(L::gauge_header::draw_routine, "draw routine", {});
  });
}

bool GaugeServices::kill() {
  return guarded("kill routine", [&] {
    if (!installed_) return;
    // Cleared before the kill routine runs, so even if that routine faults, a second kill does
    // nothing.
    installed_ = false;
    call_routine(L::gauge_header::kill_routine, "kill routine", {});
    mouse_registered_ = false;
    mouse_list_ = 0;
    areas_.clear();
    elements_.clear();
    module_started_ = false;
    call_linkage(L::linkage::module_deinit, "module_deinit");
  });
}

// Stops at the first step that returns false.
bool GaugeServices::frame() { return update() && generate(0) && draw(); }

std::vector<MouseArea> GaugeServices::mouse_areas() const {
  if (!installed_ || faulted_) return {};
  // A version-800 header list is live as soon as install has run. Older gauges' areas count only
  // after mouse_list_register.
  if (gauge_.header_version == 800 || mouse_registered_) return areas_;
  return {};
}

ClickResult GaugeServices::click(int x, int y) {
  ClickResult r;
  std::vector<MouseArea> areas = mouse_areas();
  std::optional<size_t> hit = hit_area(areas, x, y);
  // A miss returns the default result, with inside_gauge false.
  if (!hit) return r;
  const MouseArea& a = areas[*hit];
  r.inside_gauge = true;
  r.area = a;
  r.cursor = a.cursor;
  // An area without a help number shows that of the nearest enclosing one.
  r.help_id = a.help_id;
  // The walk climbs parents until a nonzero help number turns up or the parent index goes below 0.
  for (int p = a.parent; r.help_id == 0 && p >= 0; p = areas[size_t(p)].parent)
    r.help_id = areas[size_t(p)].help_id;
  // Parent areas, and areas without the left-click flag, report cursor and help but send nothing.
  if (a.is_parent || (a.mouse_flags & mouse_left_click) == 0) return r;
  r.hit = true;
  // The key event is sent before the mouse function runs.
  if (a.event_id != 0) {
    env_.send_key_event(a.event_id, 0);
    r.event_sent = a.event_id;
  }
  if (a.function != 0) {
    r.function_called = true;
    std::string what = "mouse function " + hex(a.function);
    guarded(what, [&] {
      r.function_result = m_.call(a.function, {uint32_t(x), uint32_t(y)}, what);
      if (boundary_ != nullptr)
        boundary_->push_back({.kind = BoundaryEvent::Kind::mouse_function,
                              .address = a.function,
                              .words = {uint32_t(x), uint32_t(y)},
                              .bits = r.function_result});
    });
  }
  return r;
}

void GaugeServices::serve(const ServiceSlot& spec, std::span<const uint32_t> a) {
  // A full log drops its older half, so the cost stays one move per call.
  if (calls_.size() >= service_log_limit)
    calls_.erase(calls_.begin(), calls_.begin() + service_log_limit / 2);
  calls_.push_back({spec.slot, spec.name, std::vector<uint32_t>(a.begin(), a.end())});
  if (boundary_ != nullptr)
    boundary_->push_back({.kind = BoundaryEvent::Kind::service,
                          .name = spec.name,
                          .words = std::vector<uint32_t>(a.begin(), a.end())});
  switch (spec.slot) {
    case S::element_list_install: engine_.install(a[0], a[1]); break;
    case S::element_list_update: engine_.update(a[0]); break;
    case S::element_list_plot: elements_ = engine_.plot(a[0]); break;
    case S::element_list_kill: engine_.kill(a[0]); break;
    case S::mouse_list_install: {
      // The size pointer addresses two int32 values, width then height, which bound the list.
      if (a[1] != gauge_.header) throw EmuFault("mouse_list_install: header is not this gauge's");
      if (!m_.is_mapped(a[2], 8))
        throw EmuFault("mouse_list_install: size pointer lies outside module memory");
      int width = m_.read_i32(a[2]), height = m_.read_i32(a[2] + 4);
      areas_ = parse_list(a[0], width, height);
      // One work unit is charged per record, plus one for the list itself.
      m_.charge(work_units::mouse_record * (areas_.size() + 1), "reading mouse lists");
      mouse_list_ = a[0];
      // A newly installed list starts unregistered.
      mouse_registered_ = false;
      break;
    }
    case S::mouse_list_register:
      // Registering is accepted only for the list installed last; a zero list is refused.
      if (a[0] == 0 || a[0] != mouse_list_)
        throw EmuFault("mouse_list_register: list was not installed");
      mouse_registered_ = true;
      break;
    case S::mouse_list_unregister:
      // Unregistering some other list is ignored.
      if (a[0] == mouse_list_) mouse_registered_ = false;
      break;
    case S::trigger_key_event:
      m_.charge(work_units::key_event, "queuing key events");
      env_.send_key_event(a[0], a[1]);
      break;
    case S::initialize_var:
    // Both slots refresh the variable in the element engine.
    case S::lookup_var: engine_.refresh_var(a[0]); break;
    default: break;  // query, initialize, generate: nothing to do
  }
}

}  // namespace gh
