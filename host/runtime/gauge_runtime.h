// Inside of a GaugeInstance: shared by the loader, the services table and
// the lifecycle code.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/element_engine.h"
#include "host/runtime/gauge_instance.h"
#include "host/pe/pe_image.h"

namespace gh {

struct GaugeInstance::Impl {
  Impl(HostEnvironment& environment, RuntimeOptions opts)
      : env(environment), options(opts), machine(opts.limits) {}

  HostEnvironment& env;
  RuntimeOptions options;
  Machine machine;
  PeImage pe;
  uint32_t base = 0;
  GaugeInfo info;
  uint32_t linkage = 0, import_table = 0, header = 0;
  uint32_t services = 0;
  std::unique_ptr<ElementEngine> engine;

  bool module_started = false;  // module_init called, module_deinit not yet
  bool installed = false;
  bool faulted = false;
  std::string fault;
  std::vector<ElementState> elements;
  std::vector<ServiceCall> calls;

  // Mouse list of a version-610 gauge (install/register/unregister).
  uint32_t mouse_list = 0;
  bool mouse_registered = false;
  std::vector<MouseArea> areas;
  uint64_t updates = 0;

  // ---- loading (gauge_loader.cpp) ----
  void load(const std::string& path, const PeImage& module);
  void map_image();
  void protect_sections();
  void read_linkage();
  void fill_import_table();

  // ---- services table (panel_services.cpp) ----
  void build_services_table();

  // ---- lifecycle helpers (gauge_instance.cpp) ----
  uint32_t read_pointer(uint32_t address, const char* what) const;
  uint32_t root() const;
  // Calls the header routine at `offset` (skipped when null).
  void call_routine(uint32_t offset, const char* name,
                    std::initializer_list<uint32_t> args);
  // Runs `work`; any exception stops the gauge with "what: message".
  template <typename Work>
  bool guarded(std::string_view what, Work&& work);
  void stop(std::string_view what, const std::string& message);
  std::vector<MouseArea> parse_list(uint32_t list, int width, int height) const;
  void exercise_gauge_callback(uint32_t service_number);
};

}  // namespace gh
