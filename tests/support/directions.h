// Needle directions in the host's convention: degrees clockwise from
// pointing right, background pixels with y downward.
#pragma once
#include "host/runtime/element_state.h"

namespace gauge_test {

// a - b brought into (-180, 180]: needle directions compared as directions.
double direction_difference(double a, double b);

// The direction from `from` to the point (to_x, to_y).
double direction_to(gh::PointD from, double to_x, double to_y);

}  // namespace gauge_test
