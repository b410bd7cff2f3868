// Reads an installed gauge's records out of emulated memory for `inspect`:
// header, element tree with each kind's fields, calibration tables, failure
// and highlight lists, and the live mouse areas.
#pragma once
#include "record_tree.h"
#include "runtime/gauge_instance.h"

namespace gh::cli {

// Never throws for bad record contents: an element that cannot be read is
// listed with an "unreadable" field saying why.
RecordNode describe_gauge(GaugeInstance& gauge);

}  // namespace gh::cli
