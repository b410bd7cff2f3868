// Total fuel quantity indicator: a very dark blue-grey face lettered TOTAL
// FUEL QUANTITY above the framed readout window and LBS below it.
#include "instruments/engine/dial_template/artwork/dial_art.h"

namespace {

// The white frame round the readout box (82, 147, 128 x 40).
constexpr art::Rect kReadoutFrame{80, 145, 132, 45};

void save_face(const art::Output& out) {
  using namespace dial_art;
  art::Canvas face(kSize, kSize);
  draw_bezel_and_disc(face, art::radial(art::rgb(36, 40, 50), art::rgb(18, 20, 27)));
  art::label(face, {kFaceCentre.x, 96}, "TOTAL FUEL", lettering_font(20),
             kLettering);
  art::label(face, {kFaceCentre.x, 122}, "QUANTITY", lettering_font(20),
             kLettering);
  const art::Rect f = kReadoutFrame;
  art::fill_rect(face, f, 2, art::solid(art::grey(240)));
  art::fill_rect(face, {f.x + 2, f.y + 2, f.w - 4, f.h - 4}, 1,
                 art::solid(art::rgb(8, 8, 10)));
  art::label(face, {kFaceCentre.x, 212}, "LBS", lettering_font(20), kLettering);
  dial_art::save_face(out, face);
}

}  // namespace

ART_REGISTER(total_fuel) {
  dial_art::save_base(out);
  save_face(out);
}
