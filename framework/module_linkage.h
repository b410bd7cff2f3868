// The module's exported records and its do-nothing entry points.
#pragma once
#include "gauge_records.h"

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
