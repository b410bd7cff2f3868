// Engine 1 rotor speed dial: the shared percent-RPM face lettered N2, a
// white arrow pointer and the sub-dial pointer.
#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/dial_template/artwork/rotor_speed_art.h"

namespace {

void save_face(const art::Output& out) {
  art::Canvas face(dial_art::kSize, dial_art::kSize);
  dial_art::draw_rotor_speed_face(face, "N2");
  dial_art::save_face(out, face);
}

// 94 x 15, pivot (14, 7): a white bar ending in an arrow tip at the right
// end, with a grey boss over the pivot.
void save_main_needle(const art::Output& out) {
  art::Canvas pointer(94, 15);
  const art::Point hub{14.5, 7.5};
  art::needle(pointer, hub, {.tip = 79, .tail = 14, .hub_width = 5,
                             .tip_width = 0, .tail_width = 5,
                             .point_length = 13, .shoulder_width = 5,
                             .colour = art::grey(248)});
  art::fill_disc(pointer, hub, 6.5, art::radial(art::grey(150), art::grey(80)));
  out.save_8bit(pointer, "rpm1_needle.bmp");
}

}  // namespace

ART_REGISTER(n1_eng1) {
  dial_art::save_base(out);
  save_face(out);
  save_main_needle(out);
  dial_art::save_subdial_needle(out, "rpm1_subdial_needle.bmp");
}
