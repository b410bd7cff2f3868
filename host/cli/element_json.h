// The JSON shape of a gauge's plotted elements, shared by `state` and the
// flight trace of `fly`.
#pragma once
#include "host/cli/json_text.h"
#include "host/runtime/gauge_instance.h"

namespace gh::cli {

// One element as the last plot left it: kind, ids, flags, and what the kind
// draws (points as {"x", "y"} objects).
Json element_json(const ElementState& e);

// Every element of the gauge, bottom first.
Json elements_json(const GaugeInstance& gauge);

}  // namespace gh::cli
