// The clock's bitmaps: canvas, dial face and the three hands.
#include "artwork/art.h"

namespace {

constexpr int kWidth = 306, kHeight = 302;
constexpr art::Point kPivot{157, 148};

void draw_face(const art::Output& out) {
  art::Canvas face(kWidth, kHeight);
  art::fill_disc(face, kPivot, 140, art::radial(art::grey(48), art::grey(24)));
  art::ticks(face, kPivot, -90, 270, 60, 118, 132, {1.5, art::grey(220)}, 5);
  art::ticks(face, kPivot, -90, 270, 12, 108, 132, {4, art::grey(245)});
  const art::Font numerals{"DejaVu Sans", 26, true};
  art::numeral(face, kPivot, 88, -90, "12", numerals, art::grey(240));
  art::numeral(face, kPivot, 88, 0, "3", numerals, art::grey(240));
  art::numeral(face, kPivot, 88, 90, "6", numerals, art::grey(240));
  art::numeral(face, kPivot, 88, 180, "9", numerals, art::grey(240));
  out.save_8bit(face, "clock_face.bmp");
}

}  // namespace

ART_REGISTER(clock) {
  out.save_8bit(art::Canvas(kWidth, kHeight), "clock_canvas.bmp");
  draw_face(out);
  art::Canvas second(155, 15);
  art::needle(second, {52, 7}, {.tip = 102, .tail = 40, .hub_width = 3, .tip_width = 1, .tail_width = 4,
                                .hub_radius = 5, .colour = art::grey(250)});
  out.save_8bit(second, "second_hand.bmp");
  art::Canvas minute(116, 23);
  art::needle(minute, {11, 11}, {.tip = 104, .tail = 0, .hub_width = 10, .tip_width = 2, .hub_radius = 9,
                                 .colour = art::grey(215)});
  out.save_8bit(minute, "minute_hand.bmp");
  art::Canvas hour(88, 23);
  art::needle(hour, {11, 11}, {.tip = 76, .tail = 0, .hub_width = 12, .tip_width = 3, .hub_radius = 10,
                               .colour = art::grey(170)});
  out.save_8bit(hour, "hour_hand.bmp");
}
