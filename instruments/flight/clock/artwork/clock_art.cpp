// The clock's bitmaps: the all-black canvas, the dial face and the three
// hands. The hands turn about the face pixel (157, 148); each hand bitmap
// is drawn pointing right from its hub pixel, on pure black (transparent).
#include "artwork/art.h"
#include "instruments/flight/clock/clock_geometry.h"

namespace {

namespace geo = clock_geometry;

constexpr int kWidth = geo::width, kHeight = geo::height;
// Hubs and face centre on the pixel the element records name.
constexpr art::Point kPivot = art::pixel_centre(geo::pivot_x, geo::pivot_y);
// The host writes the readout text into this box; the face keeps it a calm
// dark well.
constexpr art::Rect kReadoutBox{geo::readout_x, geo::readout_y, geo::readout_width,
                                geo::readout_height};

// A hand's canvas and the centre of its hub pixel.
using art::hub_of;

constexpr double kBezelOuter = 147;
constexpr double kBezelInner = 134;
constexpr double kDialRadius = 130;

void draw_bezel(art::Canvas& face) {
  // Brushed metal lit from above, then a narrow lip shaded the other way,
  // so the dial looks sunk into the case.
  art::fill_disc(face, kPivot, kBezelOuter, art::vertical(art::grey(112), art::grey(34)));
  art::fill_ring(face, kPivot, kBezelOuter - 3, kBezelOuter - 1,
                 art::vertical(art::grey(150), art::grey(48)));
  art::fill_ring(face, kPivot, kBezelInner - 1, kBezelInner + 3,
                 art::vertical(art::grey(22), art::grey(92)));
}

void draw_dial(art::Canvas& face) {
  art::fill_disc(face, kPivot, kDialRadius,
                 art::radial(art::rgb(44, 47, 52), art::rgb(17, 18, 21)));
  // A faint chapter ring just inside the minute track.
  art::arc(face, kPivot, 111.5, 0, 360, {0.8, art::rgb(90, 94, 100)});
}

void draw_marks(art::Canvas& face) {
  const art::Stroke minute{1.4, art::rgb(206, 208, 212)};
  const art::Stroke hour{4.2, art::rgb(246, 246, 242)};
  art::ticks(face, kPivot, -90, 270, 60, 116, 127, minute, 5);
  // Hour bars from 1 to 11; 12 gets a triangle, the reading reference.
  art::ticks(face, kPivot, -60, 240, 10, 104, 127, hour);
  art::fill_polygon(face,
                    {art::polar(kPivot, 127, -90 - 3.4), art::polar(kPivot, 127, -90 + 3.4),
                     art::polar(kPivot, 104, -90)},
                    art::solid(hour.colour));
}

void draw_numerals(art::Canvas& face) {
  const art::Font font{"Liberation Sans", 31, true};
  const art::Colour ink = art::rgb(244, 244, 238);
  art::numeral(face, kPivot, 82, -90, "12", font, ink);
  art::numeral(face, kPivot, 84, 0, "3", font, ink);
  art::numeral(face, kPivot, 84, 180, "9", font, ink);
  // The 6 sits below the readout well.
  art::numeral(face, kPivot, 86, 90, "6", font, ink);
  art::label(face, {kPivot.x, kPivot.y - 44}, "ORVANE", {"DejaVu Sans", 9.5, false, true},
             art::rgb(150, 154, 160));
}

void draw_readout_well(art::Canvas& face) {
  const art::Rect r = kReadoutBox;
  // Bevel: shadow along the top edge, catch-light along the bottom.
  art::fill_rect(face, {r.x - 2, r.y - 2, r.w + 4, r.h + 4}, 6,
                 art::vertical(art::grey(6), art::grey(86)));
  art::fill_rect(face, r, 5, art::vertical(art::rgb(6, 7, 8), art::rgb(13, 14, 16)));
}

void draw_face(const art::Output& out) {
  art::Canvas face(kWidth, kHeight);
  draw_bezel(face);
  draw_dial(face);
  draw_marks(face);
  draw_numerals(face);
  draw_readout_well(face);
  out.save_8bit(face, "clock_face.bmp");
}

void draw_second_hand(const art::Output& out) {
  art::Canvas hand = art::pointer_canvas(geo::second_hand);
  const art::Point hub = hub_of(geo::second_hand);
  const art::Colour white = art::rgb(250, 250, 248);
  // A short tail with a round counterweight: at any second it ends above
  // the readout box, whose top is 15 pixels below the pivot.
  art::needle(hand, hub, {.tip = 102, .tail = 8, .hub_width = 2.6, .tip_width = 1.1,
                          .tail_width = 2.6, .colour = white, .ridge = 0});
  art::fill_disc(hand, {hub.x - 8.5, hub.y}, 3.5, art::solid(white));
  art::fill_disc(hand, hub, 5.5, art::radial(art::grey(255), art::grey(206)));
  art::fill_disc(hand, hub, 1.8, art::solid(art::grey(70)));
  out.save_8bit(hand, "second_hand.bmp");
}

void draw_minute_hand(const art::Output& out) {
  art::save_pointer(out, geo::minute_hand,
                    {.tip = 104, .hub_width = 7, .tip_width = 0.8, .point_length = 14,
                     .shoulder_width = 6, .hub_radius = 9.5, .colour = art::rgb(222, 224, 226),
                     .hub_colour = art::grey(190), .ridge = 0.16},
                    {}, "minute_hand.bmp");
}

void draw_hour_hand(const art::Output& out) {
  art::save_pointer(out, geo::hour_hand,
                    {.tip = 76, .hub_width = 9, .tip_width = 1.2, .point_length = 15,
                     .shoulder_width = 9, .hub_radius = 10.5, .colour = art::rgb(168, 170, 174),
                     .hub_colour = art::grey(150), .ridge = 0.18},
                    {}, "hour_hand.bmp");
}

}  // namespace

ART_REGISTER(clock) {
  out.save_8bit(art::Canvas(kWidth, kHeight), "clock_canvas.bmp");
  draw_face(out);
  draw_second_hand(out);
  draw_minute_hand(out);
  draw_hour_hand(out);
}
