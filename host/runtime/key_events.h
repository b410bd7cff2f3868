// What the substitute host does with the key events gauges send.
#pragma once
#include <cstdint>
#include <map>

namespace gh {

// Applies the effect of one key event to the host variables; returns false
// for an event the host gives no effect (it is still logged by the caller).
bool apply_key_event(std::map<uint32_t, double>& vars, uint32_t event_id,
                     uint32_t value);

// Flap detents of host variables 328/329: 0 (up) to 16383 (fully down).
inline constexpr int flap_detents = 4;  // steps between up and fully down
inline constexpr double flap_full = 16383.0;

}  // namespace gh
