// What the substitute host does with the key events gauges send.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace gh {

// Applies the effect of one key event to the host variables; returns false
// for an event the host gives no effect (it is still logged by the caller).
bool apply_key_event(std::map<uint32_t, double>& vars, uint32_t event_id,
                     uint32_t value);

// The name of an event the host acts on ("flaps_extend"); null for others.
// Every event apply_key_event acts on has one.
const char* key_event_name(uint32_t event_id);
// "flaps_extend (0x100DE)" for a named event, "0x12345" otherwise.
std::string describe_key_event(uint32_t event_id);

// What a failure action does to an element, as a verb: "freezes" (1),
// "hides" (2), "tints" (3); "action N" for others.
std::string failure_action_verb(uint32_t action);

// Flap detents of host variables 328/329: 0 (up) to 16383 (fully down).
inline constexpr int flap_detents = 4;  // steps between up and fully down
inline constexpr double flap_full = 16383.0;

}  // namespace gh
