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

#include "host/runtime/element_state.h"
#include "host/runtime/gauge_instance.h"
#include "host/runtime/host_environment.h"

namespace real_loader {

// One run of a module: fresh load, variables and failures set, install,
// initialize, `frames` frames; the elements are written; then each click
// (the click's result, then one frame and the elements again); then kill,
// and the service calls and key events of the whole run are written.
struct RunRequest {
  std::string label;
  std::vector<std::pair<uint32_t, double>> vars;
  std::vector<uint32_t> failures;
  int frames = 1;
  std::vector<std::pair<int, int>> clicks;
};

// Request files: one directive a line, a run ends at "run".
//   module PATH | state LABEL | var N BITS64HEX | failure K | frames K |
//   click X Y | run
std::string request_lines(const RunRequest& r);

std::string hex32(uint32_t v);
std::string hex64(uint64_t v);
std::string bits(double v);

// Where addresses are written relative to: the module image (written
// "m+OFFSET") and the host's own memory ("host", its addresses differ
// between the hosts).
struct AddressSpace {
  uint32_t module_base = 0, module_size = 0;
  uint32_t host_begin = 0, host_end = 0;
  std::string name(uint32_t a) const;
};

std::string elements_text(const std::vector<gh::ElementState>& elements,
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
  virtual const std::vector<gh::ServiceCall>& service_calls() const = 0;
  virtual AddressSpace address_space() const = 0;
};

// Runs `request` on a gauge just loaded by `load` with `env` (which already
// holds the request's variables and failures) and returns the run's text.
std::string run_text(GaugeUnderTest& gauge, gh::HostEnvironment& env, const RunRequest& request);

// Sets the request's variables and failures in a fresh environment.
void prepare_environment(gh::HostEnvironment& env, const RunRequest& request);

// Reads request files; throws std::runtime_error naming the line.
struct RequestFile {
  std::string module;
  std::vector<RunRequest> runs;
};
RequestFile parse_requests(const std::string& text);

}  // namespace real_loader
