// The run protocol shared by the two hosts of the real-loader lane, and the
// text both write for what a gauge did: the same code on Linux (over the
// substitute host) and in the Windows-side host (over the real loader and
// CPU), so the two texts are equal exactly when the runs are.
//
// Doubles are written as their 64 bit patterns ("d:400921FB54442D18"), so
// equal text means equal doubles, and neither side's printf is involved.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/emu/guest_machine.h"
#include "host/runtime/boundary_log.h"
#include "host/runtime/element_state.h"
#include "host/runtime/gauge_instance.h"
#include "host/runtime/host_environment.h"

namespace real_loader {

// One run of a module: fresh load, variables and failures set, install,
// initialize, `frames` frames, then each click (and a frame after it),
// then kill. After each step the run's text has what crossed the module
// boundary in it (boundary_log.h), the words of the module's writable
// sections that changed, and after frames the plotted elements; at the end
// the key events the host received.
struct RunRequest {
  std::string label;
  std::vector<std::pair<uint32_t, double>> vars;
  std::vector<uint32_t> failures;
  int frames = 1;
  std::vector<std::pair<int, int>> clicks;
  // Words written into the module's writable sections after the first
  // frame (RVA, value): a planted fault, for comparing fault paths.
  std::vector<std::pair<uint32_t, uint32_t>> pokes;
};

// Request files: one directive a line, a run ends at "run"; numbers are
// decimal with an optional "-", except the variable's 64-bit pattern.
//   module PATH | state LABEL | var N BITS64HEX | failure K | frames K |
//   click X Y | poke RVA VALUE | run
std::string request_lines(const RunRequest& r);

std::string hex32(uint32_t v);
std::string hex64(uint64_t v);
std::string bits(double v);

// Where addresses are written relative to: the module image (written
// "m+OFFSET") and the host memory handed out ("host+OFFSET": both hosts
// hand out the same blocks in the same order from the start of their
// arena, at different addresses).
struct AddressSpace {
  uint32_t module_base = 0, module_size = 0;
  uint32_t host_begin = 0, host_end = 0;
  std::string name(uint32_t a) const;
};

// The module image's writable sections and its import slots, read from
// the headers the loader mapped.
struct ModuleData {
  struct Section {
    std::string name;
    uint32_t rva = 0, size = 0;
    uint32_t file_offset = 0, file_size = 0;  // its raw data in the file
  };
  std::vector<Section> writable;
  std::vector<Section> read_only;
  std::vector<uint32_t> import_slots;  // RVAs of the words the loader binds, sorted
  std::vector<uint32_t> pointer_sites;  // RVAs of the words it relocates, sorted
};
ModuleData module_data(const gh::GuestMachine& m, uint32_t base);

// The plotted elements as the module's records and callbacks make them,
// without the geometry the engine derives from them.
std::string elements_text(const std::vector<gh::ElementState>& elements,
                          const AddressSpace& space);

// The derived geometry of the plotted elements, one "geometry ..." line
// each: needle angles and matrices, sprite matrices, strip offsets, as bit
// patterns. Host arithmetic (degrees.h) of the two builds, compared on its
// own, apart from what crossed the module boundary.
std::string geometry_text(const std::vector<gh::ElementState>& elements,
                          const AddressSpace& space);

// A loaded gauge as each host runs it.
class GaugeUnderTest {
 public:
  virtual ~GaugeUnderTest() = default;
  virtual bool install() = 0;
  virtual bool initialize() = 0;
  virtual bool frame() = 0;  // update, generate(0), draw
  virtual bool kill() = 0;   // kill routine, then module_deinit
  virtual std::string fault() const = 0;  // empty while running
  virtual const std::vector<gh::ElementState>& elements() const = 0;
  virtual gh::ClickResult click(int x, int y) = 0;
  virtual void set_boundary_log(gh::BoundaryLog* log) = 0;
  virtual const gh::GuestMachine& machine() const = 0;
  virtual AddressSpace address_space() const = 0;
  virtual void poke(uint32_t address, uint32_t value) = 0;  // a host write
};

// Runs `request` on a gauge just loaded with `env` (which already holds the
// request's variables and failures) and returns the run's text. `file`: the
// module file's bytes, which the image as loaded is compared with.
std::string run_text(GaugeUnderTest& gauge, gh::HostEnvironment& env, const RunRequest& request,
                     const std::string& file);

// Sets the request's variables and failures in a fresh environment.
void prepare_environment(gh::HostEnvironment& env, const RunRequest& request);

// Reads request files; throws std::runtime_error naming the line.
struct RequestFile {
  std::string module;
  std::vector<RunRequest> runs;
};
RequestFile parse_requests(const std::string& text);

}  // namespace real_loader
