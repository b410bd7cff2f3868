// `inspect`'s two ways of printing the records the runtime read: indented
// text or JSON.
#pragma once
#include <string>

#include "host/runtime/record_fields.h"

namespace gh::cli {

std::string record_text(const RecordNode& root);
std::string record_json(const RecordNode& root);

}  // namespace gh::cli
