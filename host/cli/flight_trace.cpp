/*
 * Writes the flight trace, one JSON line per host frame, to an OutputFile that is committed only
 * after the stream closes cleanly. Before each frame's scenario step the caller calls begin_frame,
 * which empties the key-event log. After the frame, add_frame records the variables, that frame's
 * events, the failures and every gauge's elements. finish closes and commits the file.
 */
#include "host/cli/flight_trace.h"

#include <stdexcept>

#include "host/cli/json_text.h"
#include "host/panel/element_json.h"
#include "host/runtime/host_variables.h"

namespace gh::cli {

FlightTrace::FlightTrace(const std::string& path) : file_(path) {
  out_ = std::fopen(file_.path().c_str(), "wb");
  if (!out_) throw std::runtime_error(file_.display_name() + ": cannot write the trace");
}

FlightTrace::~FlightTrace() {
  if (out_) std::fclose(out_);
}

void FlightTrace::begin_frame(HostEnvironment& env) { env.clear_key_events(); }

void FlightTrace::add_frame(long frame, double t, const HostEnvironment& env,
                            const Panel& panel) {
  Json line = {{"frame", frame}, {"t", t}};
  Json vars = Json::object();
  // Variable numbers become string keys because JSON object keys must be strings.
  for (auto [number, value] : env.vars()) vars[std::to_string(number)] = value;
  line["vars"] = std::move(vars);
  Json events = Json::array();
  const auto& log = env.key_events();
  for (const KeyEvent& e : log) events.push_back({{"event", e.event_id}, {"value", e.value}});
  line["events"] = std::move(events);
  line["failures"] = env.failures();
  Json gauges = Json::array();
  for (const PanelGauge& g : panel.gauges()) {
    const GaugeInstance& gauge = *g.instance;
    gauges.push_back({{"key", g.placement.key},
                      {"module", g.placement.module},
                      {"gauge", g.placement.gauge},
                      {"stopped", gauge.faulted() ? Json(gauge.fault_message()) : Json(nullptr)},
                      {"elements", elements_json(gauge)}});
  }
  line["gauges"] = std::move(gauges);
  // Names appear only on the first line, and only for variables the catalogue knows; numbers
  // without a catalogue entry are left out of var_names.
  if (frame == 0) {
    Json names = Json::object();
    for (auto [number, value] : env.vars())
      if (const HostVariable* v = find_host_variable(number)) names[std::to_string(number)] = v->name;
    line["var_names"] = std::move(names);
  }
  // The whole object goes on one line ended by a newline. A short write throws, naming the trace
  // file.
  const std::string text = json_text(line, -1) + "\n";
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size())
    throw std::runtime_error(file_.display_name() + ": writing the trace failed");
}

void FlightTrace::finish() {
  // out_ is cleared before the check so the destructor does not close the stream a second time.
  // commit runs only when fclose succeeded, since fclose flushes the buffered lines.
  const bool ok = std::fclose(out_) == 0;
  out_ = nullptr;
  if (!ok) throw std::runtime_error(file_.display_name() + ": writing the trace failed");
  file_.commit();
}

}  // namespace gh::cli
