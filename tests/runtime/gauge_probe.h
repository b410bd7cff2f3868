// Small helpers for tests that run real modules through the runtime.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gauge_instance.h"

namespace gh::test {

// Joins the GAUGE_DIST_DIR build setting and the file name with a slash; nothing checks that the
// file exists.
inline std::string dist_module(const std::string& file) {
  return std::string(GAUGE_DIST_DIR) + "/" + file;
}

inline std::string test_module(const std::string& file) {
  return std::string(TEST_MODULE_DIR) + "/" + file;
}

// The plotted element with this resource id, or null.
inline const ElementState* find_element(const GaugeInstance& g, uint32_t resource_id) {
  // A linear scan that returns the first match, so if two elements share a resource id, the
  // earlier one in elements() wins.
  for (const ElementState& e : g.elements())
    if (e.resource_id == resource_id) return &e;
  return nullptr;
}

// The same first-match rule by kind: with two string elements, the first one found is returned.
inline const ElementState* find_kind(const GaugeInstance& g, ElementKind kind) {
  for (const ElementState& e : g.elements())
    if (e.kind == kind) return &e;
  return nullptr;
}

inline double needle_angle(const GaugeInstance& g, uint32_t resource_id) {
  const ElementState* e = find_element(g, resource_id);
  // A missing element, or one that is not a needle, records a non-fatal failure and returns 0, so
  // the test goes on and its own checks on the angle fail too.
  if (e == nullptr || e->kind != ElementKind::needle) {
    ADD_FAILURE() << "no needle with resource " << std::hex << resource_id;
    return 0;
  }
  return std::get<NeedleState>(e->detail).angle_degrees;
}

// Keeps the order of the calls and any repeated slots.
inline std::vector<uint32_t> slots_of(const std::vector<ServiceCall>& calls) {
  std::vector<uint32_t> slots;
  for (const ServiceCall& c : calls) slots.push_back(c.slot);
  return slots;
}

}  // namespace gh::test
