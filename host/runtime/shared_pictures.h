// Decoded bitmaps shared between every module instance of the process.
//
// Placements of one module (two engine gauges of the same kind) hold the
// same bitmap resources; each instance decoding its own copy would cost a
// further placement megabytes. A picture is shared while some instance
// holds it, found by its exact resource bytes (not a hash, so two
// different bitmaps can never be taken for one).
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "host/pe/dib.h"

namespace gh {

// The decoded bitmap of `resource` (decode_dib, which may throw), shared
// with every other holder of the same bytes.
std::shared_ptr<const Image> decode_shared(std::span<const uint8_t> resource);

}  // namespace gh
