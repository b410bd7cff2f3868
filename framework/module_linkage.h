// The module's exported records and its do-nothing entry points.
#pragma once
#include "framework/gauge_records.h"

extern "C" {
extern ModuleLinkage Linkage;
extern ImportEntry ImportTable[2];
void GAUGE_CALL module_init();
void GAUGE_CALL module_deinit();
}

// Linkage for a module whose one gauge is `header`.
constexpr ModuleLinkage module_linkage(GaugeHeader& header) {
  return {.module_id = layout::linkage::expected_module_id,
          .module_init = module_init,
          .module_deinit = module_deinit,
          .module_version = 0,
          .gauges = {&header, nullptr}};
}

constexpr ModuleLinkage module_linkage(GaugeHeader800& header) {
  return {.module_id = layout::linkage::expected_module_id,
          .module_init = module_init,
          .module_deinit = module_deinit,
          .module_version = layout::linkage::version_800,
          .gauges = {&header, nullptr}};
}

// Linkage for a module that names one and the same empty routine as its
// init and its deinit routine (the host calls it at start and at stop).
constexpr ModuleLinkage module_linkage_single_routine(GaugeHeader& header) {
  ModuleLinkage linkage = module_linkage(header);
  linkage.module_deinit = module_init;
  return linkage;
}
