#include "host/runtime/host_environment.h"

#include "host/runtime/key_events.h"

namespace gh {

double HostEnvironment::var(uint32_t number) const {
  auto it = vars_.find(number);
  return it == vars_.end() ? 0.0 : it->second;
}

void HostEnvironment::set_failure(uint32_t key, bool active) {
  if (active) failures_.insert(key);
  else failures_.erase(key);
}

void HostEnvironment::send_key_event(uint32_t event_id, uint32_t value) {
  // A full log drops its older half: a gauge that floods events for hours
  // keeps the log bounded, at one move per event.
  if (key_events_.size() >= key_event_log_limit)
    key_events_.erase(key_events_.begin(),
                      key_events_.begin() + key_event_log_limit / 2);
  key_events_.push_back({event_id, value});
  apply_key_event(vars_, event_id, value);
}

}  // namespace gh
