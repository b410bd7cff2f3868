// Compiled into every module: the services import slot and the empty
// library entry points.
#include "framework/module_linkage.h"

extern "C" {

// The host writes its services table into entry 0x0F before any routine.
constinit ImportEntry ImportTable[2] = {
    {.import_id = layout::import_entry::services_id, .import_table = nullptr},
    {.import_id = 0, .import_table = nullptr},
};

void GAUGE_CALL module_init() {}
void GAUGE_CALL module_deinit() {}

// The library entry routine: succeeds for every reason and does nothing else.
int GAUGE_CALL module_entry(void*, uint32_t, void*) { return 1; }

}  // extern "C"
