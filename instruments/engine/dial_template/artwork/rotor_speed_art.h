// The percent-RPM face and sub-dial pointer that both rotor speed dials
// share; they differ only in the rotor named on the face.
#pragma once
#include <string_view>

#include "artwork/art.h"

namespace dial_art {

// The face: scale 0 to 100 with the orange limit mark at 107, the 0-to-9
// sub-dial, and the lettering `rotor` (N1 or N2) and PERCENT RPM.
void draw_rotor_speed_face(art::Canvas& face, std::string_view rotor);

// The 32 x 11 sub-dial pointer: a small white bar with a dark hub at (14, 4).
void save_subdial_needle(const art::Output& out, const char* file_name);

}  // namespace dial_art
