// Everything a gauge module's source needs: records, service calls, the
// standard routines and bounded text formatting.
#pragma once
#include "framework/calibration_table.h"
#include "framework/element_visibility.h"
#include "framework/gauge_records.h"
#include "framework/module_linkage.h"
#include "framework/mouse_list.h"
#include "framework/services.h"
#include "framework/standard_routines.h"
#include "framework/text_format.h"
#include "framework/value_limits.h"
