// Speedbrake lever indicator: the BRAKE grip slides down the gauge with the
// speedbrake lever, from row 2 (retracted), 98 rows per 16384.
#include "instruments/airframe/lever_indicator/lever_indicator.h"

// 98 rows over 0 to 16384, exactly.
constexpr lever::Design speedbrake = {.gauge_name = "orvane_speedbrake",
                                      .knob_position = {3, 2},
                                      .lever_var = 325,
                                      .rows_per_unit = 98.0 / 16384.0};

constinit ModuleLinkage Linkage = module_linkage(lever::Indicator<speedbrake>::header);
