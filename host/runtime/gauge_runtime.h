// Inside of a GaugeInstance: shared by the loader, the services table and
// the lifecycle code.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/runtime/gauge_instance.h"
#include "host/runtime/gauge_services.h"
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
  uint32_t services_table = 0;
  // The services and the lifecycle; made once the gauge is found. Declared
  // after the machine, so it is gone before the machine is.
  std::unique_ptr<GaugeServices> gauge;

  // ---- loading (gauge_loader.cpp) ----
  void load(const std::string& path, const PeImage& module);
  void map_image();
  void protect_sections();
  void read_linkage();
  void fill_import_table();

  // ---- services table (panel_services.cpp) ----
  void build_services_table();

  uint32_t read_pointer(uint32_t address, const char* what) const;
};

}  // namespace gh
