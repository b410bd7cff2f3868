// Engine 1 rotor speed dial: the shared percent-RPM face lettered N2, a
// white arrow pointer and the sub-dial pointer.
#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/dial_template/artwork/rotor_speed_art.h"
#include "instruments/engine/dial_template/rotor_speed_face.h"

namespace {

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_rotor_speed_face(face, "N2");
  dial_art::save_face(out, face);
}

// A white bar ending in an arrow tip at the right end, with a grey boss
// over the pivot.
void save_main_needle(const art::Output& out) {
  art::save_pointer(out, dial::rpm1_needle_bitmap,
                    {.tip = 79, .tail = 14, .hub_width = 5, .tip_width = 0, .tail_width = 5,
                     .point_length = 13, .shoulder_width = 5, .colour = art::grey(248)},
                    {{6.5, art::radial(art::grey(150), art::grey(80))}}, "rpm1_needle.bmp");
}

}  // namespace

ART_REGISTER(n1_eng1) {
  dial_art::save_base(out);
  save_face(out);
  save_main_needle(out);
  dial_art::save_subdial_needle(out, "rpm1_subdial_needle.bmp");
}
