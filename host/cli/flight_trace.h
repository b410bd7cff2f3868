// The flight trace of `fly --trace FILE.jsonl`: one JSON object per line and
// host frame, with
//   frame     the frame number from 0
//   t         scenario seconds
//   vars      every host variable's value after the frame, keyed by its
//             number as a string, whoever set it (scenario, clock, events)
//   events    key events sent in the frame: [{"event", "value"}], the
//             scenario's and the gauges' own
//   failures  the active failure keys
//   gauges    per placement: {"key", "module", "gauge", "stopped" (null or
//             the reason), "elements" (as `gaugehost state` prints them)}
// The first line also holds "var_names": the catalogue name of every
// listed variable the flight has, by number.
#pragma once
#include <cstdio>
#include <string>

#include "host/cli/output_file.h"
#include "host/panel/panel.h"

namespace gh::cli {

class FlightTrace {
 public:
  explicit FlightTrace(const std::string& path);
  ~FlightTrace();
  // Call before the frame's scenario step: empties the key-event log, so
  // the frame's events are what it holds afterwards.
  void begin_frame(HostEnvironment& env);
  void add_frame(long frame, double t, const HostEnvironment& env, const Panel& panel);
  void finish();
  std::string display_name() const { return file_.display_name(); }

 private:
  OutputFile file_;
  std::FILE* out_ = nullptr;
};

}  // namespace gh::cli
