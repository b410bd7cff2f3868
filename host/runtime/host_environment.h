// What the gauges of one panel share: the host variable store, the set of
// active host failures and the log of key events the host received.
//
// Every GaugeInstance of a panel holds a reference to one HostEnvironment;
// a key event sent by one gauge (mouse area or trigger_key_event) changes
// the variables that every other gauge reads on its next update.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace gh {

struct KeyEvent {
  uint32_t event_id = 0;
  uint32_t value = 0;
};

class HostEnvironment {
 public:
  // Host variables by number. A variable never set reads as 0.
  void set_var(uint32_t number, double value) { vars_[number] = value; }
  double var(uint32_t number) const;
  const std::map<uint32_t, double>& vars() const { return vars_; }

  // Host failures by key. An element whose failure list names an active
  // key gets that record's action (see README: 1 frozen, 2 hidden,
  // 3 drawn flagged as failed).
  void set_failure(uint32_t key, bool active);
  bool failure_active(uint32_t key) const { return failures_.count(key) != 0; }
  const std::set<uint32_t>& failures() const { return failures_; }

  // Records the event and applies its effect on the variables (the table of
  // effects is in key_events.h and the README). Unknown events are only
  // logged. The log keeps at most key_event_log_limit of the most recent.
  static constexpr size_t key_event_log_limit = 4096;
  void send_key_event(uint32_t event_id, uint32_t value);
  const std::vector<KeyEvent>& key_events() const { return key_events_; }
  void clear_key_events() { key_events_.clear(); }

 private:
  std::map<uint32_t, double> vars_;
  std::set<uint32_t> failures_;
  std::vector<KeyEvent> key_events_;
};

}  // namespace gh
