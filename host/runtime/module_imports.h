// Binds a module's imports to host traps. A module may import exactly two
// functions: msvcrt _snprintf and user32 wsprintfA; anything else makes
// the module unloadable.
#pragma once
#include <cstdint>

#include "host/emu/machine.h"
#include "host/pe/pe_image.h"

namespace gh {

// Writes a trap address into each import slot of the image mapped at
// `base`; throws std::runtime_error naming an import the host lacks.
void bind_imports(Machine& machine, const PeImage& pe, uint32_t base);

}  // namespace gh
