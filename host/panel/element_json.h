// The JSON shape of a gauge's plotted elements: one description for
// `gaugehost state`, the flight trace of `fly` and the live server.
#pragma once
#include <nlohmann/json.hpp>

#include "host/runtime/gauge_instance.h"

namespace gh {

// One element as the last plot left it: kind, ids, flags, and what the kind
// draws (points as {"x", "y"} objects). The text of a string element is the
// module's bytes; a writer that needs UTF-8 escapes them as it prefers.
nlohmann::ordered_json element_json(const ElementState& e);

// Every element of the gauge, bottom first.
nlohmann::ordered_json elements_json(const GaugeInstance& gauge);

}  // namespace gh
