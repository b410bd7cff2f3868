// One gauge module loaded and running in the substitute host.
//
// GaugeInstance::load maps a .gau into its own emulated 32-bit machine,
// binds its imports, fills its services table and finds its one gauge.
// The lifecycle methods then call the gauge's routines, which call back into
// the host's services (element engine, variables, mouse lists, key events).
//
// Faults: anything that goes wrong inside module code (memory fault, runaway,
// broken calling convention, unknown service slot, text buffer overrun, a
// malformed element tree or mouse list) stops this gauge: faulted() becomes
// true, fault_message() says in one line which routine or callback failed,
// and every later lifecycle call returns false without running module code.
// Other gauges and the host are not affected.
//
// Typical use:
//   HostEnvironment env;
//   auto gauge = GaugeInstance::load("Orvane.Clock.gau", env);
//   gauge->install(); gauge->initialize();
//   env.set_var(3, 10);
//   gauge->frame();                 // update, generate, draw
//   for (const ElementState& e : gauge->elements()) ...
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "host/runtime/element_state.h"
#include "host/runtime/gauge_services.h"
#include "host/emu/machine.h"
#include "host/runtime/host_environment.h"
#include "host/pe/dib.h"
#include "host/pe/pe_image.h"

namespace gh {

// A module that cannot be loaded; what() is one line naming the file.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct GaugeInfo {
  std::string name;            // the header's gauge_name
  std::string module_file;     // file name without directory, e.g. "Orvane.Clock.gau"
  uint32_t header_version = 0; // 610 or 800
  uint32_t module_version = 0; // Linkage module_version (0 or 0x800)
  uint32_t size_x_mm = 0;
  // Pixel size of the installed background (the root element's picture);
  // 0 x 0 until install.
  int background_width = 0, background_height = 0;
};

struct RuntimeOptions {
  MachineLimits limits;
  // Version 800: call the gauge callback with a few service numbers at
  // install and update (it must change nothing).
  bool exercise_gauge_callback = true;
};

class GaugeInstance {
 public:
  // Loads and binds a module; throws LoadError. `env` must outlive the
  // instance.
  static std::unique_ptr<GaugeInstance> load(const std::string& path,
                                             HostEnvironment& env,
                                             RuntimeOptions options = {});
  // A module file read and parsed, for loading placements of it; throws
  // LoadError.
  static PeImage read_module(const std::string& path);
  // Loads a placement of a module read beforehand: placements loaded from
  // one PeImage share its bytes (each maps its own copy into its machine),
  // so a further placement does not read or keep the file again. `path`
  // names the module in messages.
  static std::unique_ptr<GaugeInstance> load(const PeImage& module,
                                             const std::string& path,
                                             HostEnvironment& env,
                                             RuntimeOptions options = {});
  // Kills the gauge if it is installed and not faulted, then calls
  // module_deinit.
  ~GaugeInstance();
  GaugeInstance(const GaugeInstance&) = delete;
  GaugeInstance& operator=(const GaugeInstance&) = delete;

  const GaugeInfo& info() const;

  // ---- lifecycle, mouse areas, clicks and the service log: as
  // GaugeServices runs them (gauge_services.h).
  bool install();
  bool initialize();
  bool update();
  bool generate(uint32_t phase = 0);
  bool draw();
  bool kill();
  bool frame();
  bool installed() const;

  bool faulted() const;
  const std::string& fault_message() const;

  const std::vector<ElementState>& elements() const;
  // A decoded picture of this module by resource id (loaded at install),
  // or null.
  const Image* image(uint32_t resource_id) const;
  std::vector<MouseArea> mouse_areas() const;
  ClickResult click(int x, int y);
  static constexpr size_t service_log_limit = GaugeServices::service_log_limit;
  const std::vector<ServiceCall>& service_calls() const;
  void clear_service_calls();
  // Every host variable the module has read so far, through its element
  // records or its own lookups (empty before install).
  std::set<uint32_t> variables_read() const;
  // Every crossing of the module boundary from now on goes to `log` too
  // (see boundary_log.h); null detaches it.
  void set_boundary_log(BoundaryLog* log);

  HostEnvironment& environment();
  // The emulated machine, for tests that read records directly.
  Machine& machine();
  uint32_t module_base() const;
  uint32_t header_address() const;
  uint32_t root_element() const;  // current root, 0 if unreadable

  struct Impl;

 private:
  explicit GaugeInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace gh
