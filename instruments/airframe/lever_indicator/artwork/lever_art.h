// Drawing shared by the lever indicators' knobs.
#pragma once
#include "artwork/art.h"

namespace lever_art {

// Lettering is near-black: pure black is not drawn under the element's
// draw flags, and the letters must hide what lies behind the gauge.
inline const art::Colour kLettering = art::rgb(12, 12, 12);

}  // namespace lever_art
