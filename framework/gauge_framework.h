// Everything a gauge module's source needs: records, service calls, the
// standard routines and bounded text formatting.
#pragma once
#include "calibration_table.h"
#include "element_visibility.h"
#include "gauge_records.h"
#include "module_linkage.h"
#include "mouse_list.h"
#include "services.h"
#include "standard_routines.h"
#include "text_format.h"
#include "value_limits.h"
