// A pointer's bitmap as a gauge's geometry header names it: plain numbers,
// no module records, so one header serves the module's records (image
// offset), its artwork (canvas and hub) and the tests.
#pragma once

namespace geometry {

struct Pointer {
  int width, height;
  int hub_x, hub_y;  // the bitmap point the host places on the pivot
};

}  // namespace geometry
