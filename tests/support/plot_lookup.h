// Finding things in what a gauge plotted and in the service calls it made,
// for tests that drive a GaugeInstance of their own.
#pragma once
#include <cstdint>
#include <vector>

#include "host/runtime/gauge_instance.h"

namespace gauge_test {

// The plotted element with this resource id, or null.
const gh::ElementState* find_element(const gh::GaugeInstance& g, uint32_t resource_id);

// The first plotted element of this kind, or null.
const gh::ElementState* find_kind(const gh::GaugeInstance& g, gh::ElementKind kind);

// The angle of the plotted needle with this resource id; fails the test
// when there is none.
double needle_angle(const gh::GaugeInstance& g, uint32_t resource_id);

// The slot numbers of these service calls, in order.
std::vector<uint32_t> slots_of(const std::vector<gh::ServiceCall>& calls);

}  // namespace gauge_test
