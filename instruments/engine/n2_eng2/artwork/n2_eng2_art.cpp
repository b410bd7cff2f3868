// Engine 2 rotor speed dial: the shared percent-RPM face lettered N1, with a
// mark where the pointer's table ends (110, just past the orange 107 mark),
// a heavy pointer with a large round hub, and the sub-dial pointer.
#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/dial_template/artwork/rotor_speed_art.h"
#include "instruments/engine/n2_eng2/rpm2_points.h"

namespace {

constexpr art::Point kPivot = dial_art::kFaceCentre;

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_rotor_speed_face(face, "N1");
  // The shared face has its 0, 50 and 100 marks at this pointer's points;
  // the 110 end of the scale gets its own short mark.
  art::tick_at(face, kPivot, dial_art::pixel_centre(std::end(rpm2_points)[-1]),
               6, 5, {2.6, dial_art::kInk});
  dial_art::save_face(out, face);
}

// A white tapering pointer from a large dark hub.
void save_main_needle(const art::Output& out) {
  art::save_pointer(out, rpm2_needle_bitmap,
                    {.tip = 100, .hub_width = 11, .tip_width = 1.6, .colour = art::grey(246),
                     .ridge = 0.14},
                    {{22.5, art::solid(art::grey(92))},
                     {21, art::radial(art::grey(58), art::grey(26))},
                     {4, art::solid(art::grey(120))}},
                    "rpm2_needle.bmp");
}

}  // namespace

ART_REGISTER(n2_eng2) {
  dial_art::save_base(out);
  save_face(out);
  save_main_needle(out);
  dial_art::save_subdial_needle(out, "rpm2_subdial_needle.bmp");
}
