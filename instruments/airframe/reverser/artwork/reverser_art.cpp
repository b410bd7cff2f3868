// Bitmaps of the thrust reverser light: the unlit annunciator, the all-black
// picture of the dark state, and the lit lamps. Lit and unlit lamps come
// from one drawing in two colour sets, and their pure-black pixels are made
// the same, so the lit picture covers the unlit lamps pixel for pixel.
#include "artwork/art.h"

namespace {

// Lit, the lettering is near-black on the glowing glass (pure black is not
// drawn under the element's draw flags, and the letters must hide what lies
// behind the gauge). Unlit, it is a pale tint of its lamp's colour, so the
// two dark lamps read apart by word as well as by hue.
constexpr int kWidth = 110;
constexpr int kHeight = 49;

struct Lamp {
  art::Colour glass, lettering;
};

struct LampColours {
  Lamp thrust, unlock;
};

const art::Colour kLitLettering = art::rgb(12, 12, 12);
const LampColours kUnlit{{art::rgb(30, 52, 118), art::rgb(150, 172, 225)},
                         {art::rgb(118, 70, 20), art::rgb(230, 185, 135)}};
const LampColours kLit{{art::rgb(80, 160, 255), kLitLettering},
                       {art::rgb(255, 150, 30), kLitLettering}};

void draw_lamp(art::Canvas& c, art::Rect body, const Lamp& lamp, const char* second_word) {
  art::fill_rect(c, body, 3, art::solid(lamp.glass));
  const art::Font font{.size = 10, .bold = true, .condensed = true};
  const double centre_x = body.x + body.w / 2;
  art::label(c, {centre_x, body.y + body.h / 2 - 7}, "REVERSE", font, lamp.lettering);
  art::label(c, {centre_x, body.y + body.h / 2 + 7}, second_word, font, lamp.lettering);
}

void draw_lamps(art::Canvas& c, const LampColours& colours) {
  draw_lamp(c, {2, 3, 51, 43}, colours.thrust, "THRUST");
  draw_lamp(c, {57, 3, 51, 43}, colours.unlock, "UNLOCK");
}

// Pure black where either picture is pure black, in both: the lit lamps
// then hide every unlit pixel and show nothing beyond them.
void share_black(art::Canvas& a, art::Canvas& b) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (a.pixel(x, y) == art::kBlack || b.pixel(x, y) == art::kBlack) {
        a.set_pixel(x, y, art::kBlack);
        b.set_pixel(x, y, art::kBlack);
      }
}

}  // namespace

ART_REGISTER(reverser) {
  art::Canvas unlit(kWidth, kHeight), lit(kWidth, kHeight);
  draw_lamps(unlit, kUnlit);
  draw_lamps(lit, kLit);
  share_black(unlit, lit);
  out.save_8bit(unlit, "reverser_panel.bmp");
  out.save_8bit(lit, "reverser_lamps_lit.bmp");

  art::Canvas dark(kWidth, kHeight);
  out.save_8bit(dark, "reverser_lamps_dark.bmp");
}
