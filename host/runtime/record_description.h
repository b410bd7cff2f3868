// An installed gauge's records read out of emulated memory for `inspect`:
// header, element tree with each kind's fields (from its row of the kind
// table), calibration tables, failure and highlight lists, the live mouse
// areas and the host variables the module read.
#pragma once
#include <functional>
#include <string>

#include "host/runtime/gauge_instance.h"
#include "host/runtime/record_fields.h"

namespace gh {

// The face the renderer draws for a string element's font face, listed
// beside it (the renderer's rule: the runtime sits below it).
using FontUsed = std::function<std::string(const std::string& face)>;

// Never throws for bad record contents: the tree is listed as far as the
// element engine would walk it, and a record that cannot be read is listed
// with an "unreadable" field saying why.
RecordNode describe_gauge(GaugeInstance& gauge, const FontUsed& font_used);

}  // namespace gh
