// The host's side of one loaded gauge, over any GuestMachine: the panel
// services module code calls (element engine, mouse lists, key events,
// variable records), the gauge's routines in their order, clicks on its
// mouse areas and the log of service calls.
//
// The substitute host runs it over the emulator (GaugeInstance); the
// real-loader test host runs the same code over the real CPU after the
// Windows loader mapped the module. Each side only fills the services table
// with its own entry points, which call serve().
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/record_layout.h"
#include "host/emu/guest_machine.h"
#include "host/runtime/element_engine.h"
#include "host/runtime/element_state.h"
#include "host/runtime/host_environment.h"

namespace gh {

// One mouse rectangle, flattened to absolute background pixels.
struct MouseArea {
  bool is_parent = false;
  int depth = 0;    // 0 = outermost parent
  int parent = -1;  // index of the enclosing parent in the area list
  int x = 0, y = 0, width = 0, height = 0;
  int cursor = -1;
  uint32_t help_id = 0;
  uint32_t mouse_flags = 0;
  uint32_t event_id = 0;
  uint32_t function = 0;  // module address of the mouse function, 0 = none
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

struct ClickResult {
  bool inside_gauge = false;   // some parent contains the point
  bool hit = false;            // a click area (child) took the click
  MouseArea area;              // the child hit, or the innermost parent
  uint32_t help_id = 0;        // child's help id, else the innermost parent's
  int cursor = -1;
  uint32_t event_sent = 0;     // key event sent by an event area, 0 = none
  bool function_called = false;
  uint32_t function_result = 0;  // EAX of the mouse function
};

// One service call made by module code.
struct ServiceCall {
  uint32_t slot = 0;
  std::string name;
  std::vector<uint32_t> args;
};

// A slot of the services table that modules use: every other slot stops
// the module that calls it.
struct ServiceSlot {
  uint32_t slot = 0;
  const char* name = "";
  int arg_count = 0;  // stdcall argument words
  // Only element_list_update runs module code (the elements' callbacks).
  bool may_call_module = false;
};

inline constexpr std::array<ServiceSlot, 13> service_slots = {{
    {.slot = layout::slot::element_list_query, .name = "element_list_query", .arg_count = 1},
    {.slot = layout::slot::element_list_install, .name = "element_list_install", .arg_count = 2},
    {.slot = layout::slot::element_list_initialize, .name = "element_list_initialize", .arg_count = 1},
    {.slot = layout::slot::element_list_update, .name = "element_list_update", .arg_count = 1,
     .may_call_module = true},
    {.slot = layout::slot::element_list_generate, .name = "element_list_generate", .arg_count = 2},
    {.slot = layout::slot::element_list_plot, .name = "element_list_plot", .arg_count = 1},
    {.slot = layout::slot::element_list_kill, .name = "element_list_kill", .arg_count = 1},
    {.slot = layout::slot::mouse_list_install, .name = "mouse_list_install", .arg_count = 3},
    {.slot = layout::slot::mouse_list_register, .name = "mouse_list_register", .arg_count = 2},
    {.slot = layout::slot::mouse_list_unregister, .name = "mouse_list_unregister", .arg_count = 2},
    {.slot = layout::slot::trigger_key_event, .name = "trigger_key_event", .arg_count = 2},
    {.slot = layout::slot::initialize_var, .name = "initialize_var", .arg_count = 1},
    {.slot = layout::slot::lookup_var, .name = "lookup_var", .arg_count = 1},
}};
// The slot's row, or null for a slot no module may call.
const ServiceSlot* find_service_slot(uint32_t slot);

// Where the loader put the gauge.
struct LoadedGauge {
  std::string module_file;  // file name, first word of fault messages
  uint32_t base = 0, image_size = 0;
  uint32_t linkage = 0, header = 0, header_version = 0;
};

class GaugeServices {
 public:
  // `bitmaps` finds the module's pictures; `exercise_gauge_callback`: for a
  // version-800 gauge, call its gauge callback with a few service numbers
  // at install and update (it must change nothing).
  GaugeServices(GuestMachine& machine, HostEnvironment& env, BitmapLookup bitmaps,
                LoadedGauge gauge, bool exercise_gauge_callback = true);
  // Kills the gauge if it is installed and not faulted, then calls
  // module_deinit.
  ~GaugeServices();
  GaugeServices(const GaugeServices&) = delete;
  GaugeServices& operator=(const GaugeServices&) = delete;

  // module_init through Linkage; throws what the call throws.
  void start_module();

  // ---- lifecycle: each returns false if the gauge is or becomes faulted.
  bool install();  // install routine with resource handle = base
  bool initialize();
  bool update();
  bool generate(uint32_t phase = 0);
  bool draw();  // the draw routine: element_list_plot
  bool kill();  // kill routine, then module_deinit
  bool frame();  // update, generate(0), draw
  bool installed() const { return installed_; }
  bool faulted() const { return faulted_; }
  const std::string& fault_message() const { return fault_; }

  // A call of `slot` by module code with its argument words: logged, then
  // served. Throws EmuFault for a broken call.
  void serve(const ServiceSlot& slot, std::span<const uint32_t> args);

  // The elements captured by the last element_list_plot, in drawing order.
  const std::vector<ElementState>& elements() const { return elements_; }
  const Image* image(uint32_t resource_id) const { return engine_.image(resource_id); }
  int background_width() const { return engine_.background_width(); }
  int background_height() const { return engine_.background_height(); }
  std::set<uint32_t> variables_read() const { return engine_.variables_read(); }

  // Live mouse areas (registered list, or the version-800 header list),
  // parents and children in list order; empty when none is live.
  std::vector<MouseArea> mouse_areas() const;
  // A click at background pixel (x, y): innermost parent containing it,
  // then its children; event areas send their event to the environment,
  // function areas call the module function with (x, y).
  ClickResult click(int x, int y);

  // The service calls made since the last clear, oldest first: at most
  // service_log_limit of the most recent. A gauge running for hours would
  // otherwise keep every call it ever made.
  static constexpr size_t service_log_limit = 1024;
  const std::vector<ServiceCall>& service_calls() const { return calls_; }
  void clear_service_calls() { calls_.clear(); }

  // Every crossing of the module boundary from now on goes to `log` as
  // well, unbounded (null: none). For comparing two hosts.
  void set_boundary_log(BoundaryLog* log);

  // Runs `work`; any exception stops the gauge with "file: what: message".
  template <typename Work>
  bool guarded(std::string_view what, Work&& work) {
    if (faulted_) return false;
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
  void stop(std::string_view what, const std::string& message);

  // The current root element, read through the header; throws EmuFault.
  uint32_t root() const;

 private:
  void call_linkage(uint32_t offset, const char* name);
  // Calls the header routine at `offset` (skipped when null).
  void call_routine(uint32_t offset, const char* name, std::initializer_list<uint32_t> args);
  std::vector<MouseArea> parse_list(uint32_t list, int width, int height) const;
  void exercise_gauge_callback(uint32_t service_number);

  GuestMachine& m_;
  HostEnvironment& env_;
  const LoadedGauge gauge_;
  const bool exercise_gauge_callback_;
  ElementEngine engine_;
  BoundaryLog* boundary_ = nullptr;

  bool module_started_ = false;  // module_init called, module_deinit not yet
  bool installed_ = false;
  bool faulted_ = false;
  std::string fault_;
  std::vector<ElementState> elements_;
  std::vector<ServiceCall> calls_;

  // Mouse list of a version-610 gauge (install/register/unregister).
  uint32_t mouse_list_ = 0;
  bool mouse_registered_ = false;
  std::vector<MouseArea> areas_;
  uint64_t updates_ = 0;
};

}  // namespace gh
