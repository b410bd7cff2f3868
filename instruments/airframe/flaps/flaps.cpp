// Flap lever indicator: the FLAP knob slides down the gauge with the flap
// lever, from row 2 (up) to row 219 (fully down).
#include "instruments/airframe/lever_indicator/lever_indicator.h"

// 217 rows over 0 to 16383, as the decimal 0.0132454373435879.
constexpr lever::Design flaps = {.gauge_name = "orvane_flaps",
                                 .knob_position = {2, 2},
                                 .lever_var = 328,
                                 .rows_per_unit = 0.0132454373435879};

constinit ModuleLinkage Linkage = module_linkage(lever::Indicator<flaps>::header);
