/*
 * Searches a GaugeInstance's plotted elements by resource id or by kind, reads a needle's angle
 * from its NeedleState, and lists the slots of service calls in call order.
 */
#include "tests/support/plot_lookup.h"

#include <gtest/gtest.h>

#include <variant>

namespace gauge_test {

const gh::ElementState* find_element(const gh::GaugeInstance& g, uint32_t resource_id) {
  // Returns the first match. The pointer points into the gauge's own element list.
  for (const gh::ElementState& e : g.elements())
    if (e.resource_id == resource_id) return &e;
  return nullptr;
}

const gh::ElementState* find_kind(const gh::GaugeInstance& g, gh::ElementKind kind) {
  for (const gh::ElementState& e : g.elements())
    if (e.kind == kind) return &e;
  return nullptr;
}

double needle_angle(const gh::GaugeInstance& g, uint32_t resource_id) {
  const gh::ElementState* e = find_element(g, resource_id);
  // A missing element and one of another kind both fail the test. Returning 0 lets the caller's
  // other checks still run.
  if (e == nullptr || e->kind != gh::ElementKind::needle) {
    ADD_FAILURE() << "no needle with resource " << std::hex << resource_id;
    return 0;
  }
  // The detail of a needle is read as NeedleState.
  return std::get<gh::NeedleState>(e->detail).angle_degrees;
}

std::vector<uint32_t> slots_of(const std::vector<gh::ServiceCall>& calls) {
  std::vector<uint32_t> slots;
  for (const gh::ServiceCall& c : calls) slots.push_back(c.slot);
  return slots;
}

}  // namespace gauge_test
