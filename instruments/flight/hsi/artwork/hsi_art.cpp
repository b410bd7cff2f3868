// The horizontal situation indicator's bitmaps: bezel face, compass card and
// its window, course disc, deviation bar and its window, heading bug, NAV
// flag, TO/FROM arrow, glideslope pointer and glideslope flag.
#include <numbers>
#include <string>

#include "artwork/art.h"
#include "instruments/flight/hsi/hsi_geometry.h"

namespace {

namespace geo = hsi_geometry;

constexpr int kFaceWidth = geo::width, kFaceHeight = geo::height;
// The host maps a bitmap's pivot point (and a texture's middle) onto the
// turning points exactly, so round parts are centred on them, not on pixel
// centres.
constexpr art::Point kCardCentre{geo::card_x, geo::card_y};

constexpr double kDegrees = std::numbers::pi / 180;

const art::Colour kWhite = art::grey(245);
const art::Colour kYellow = art::rgb(255, 204, 0);
const art::Colour kRed = art::rgb(215, 25, 25);

void fill_path(cairo_t* cr, art::Colour c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_fill(cr);
}

void stroke_path(cairo_t* cr, art::Colour c, double width) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void triangle(cairo_t* cr, art::Point a, art::Point b, art::Point c) {
  cairo_new_path(cr);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_line_to(cr, c.x, c.y);
  cairo_close_path(cr);
}

// ------------------------------------------------------------------ face

void draw_screw(art::Canvas& face, art::Point at) {
  art::fill_disc(face, at, 8, art::radial(art::grey(120), art::grey(55)));
  art::tick(face, at, -35, -6, 6, {2, art::grey(25)});
}

// The knob's centre: the pixel between its two click areas, half a click
// area down.
constexpr art::Point knob_centre(geo::Knob knob) {
  return art::pixel_centre(knob.x + geo::knob_half_width, knob.y + geo::knob_half_width);
}

// A knob with a symbol on its cap; its two halves are the click areas.
void draw_knob(art::Canvas& face, art::Point centre) {
  art::fill_disc(face, centre, 27, art::radial(art::grey(95), art::grey(35)));
  for (int i = 0; i < 40; ++i) art::tick(face, centre, i * 9, 22, 27, {1.4, art::grey(22)});
  art::fill_disc(face, centre, 20, art::radial(art::grey(80), art::grey(45)));
}

// Course knob symbol: a small course arrow.
void draw_course_symbol(art::Canvas& face, art::Point centre) {
  cairo_t* cr = face.cr();
  cairo_new_path(cr);
  cairo_move_to(cr, centre.x, centre.y + 11);
  cairo_line_to(cr, centre.x, centre.y - 5);
  stroke_path(cr, kYellow, 2.5);
  triangle(cr, {centre.x, centre.y - 12}, {centre.x - 6, centre.y - 3}, {centre.x + 6, centre.y - 3});
  fill_path(cr, kYellow);
}

// Heading knob symbol: the heading bug's shape.
void draw_bug_symbol(art::Canvas& face, art::Point centre) {
  cairo_t* cr = face.cr();
  triangle(cr, {centre.x, centre.y - 9}, {centre.x - 9, centre.y + 7}, {centre.x + 9, centre.y + 7});
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  stroke_path(cr, kYellow, 2.5);
}

// The glideslope scale at the left edge of the card: four dots and a centre
// bar at x 45; the pointer slides beside it.
void draw_glideslope_scale(art::Canvas& face) {
  for (double y : {135, 161, 208, 234}) art::fill_disc(face, {45.5, y + 0.5}, 3.5, art::solid(kWhite));
  art::fill_rect(face, {37, 183, 14, 3}, 0, art::solid(kWhite));
}

void draw_face(const art::Output& out) {
  art::Canvas face(kFaceWidth, kFaceHeight);
  art::fill_rect(face, {0, 0, kFaceWidth, kFaceHeight}, 18, art::vertical(art::grey(62), art::grey(38)));
  art::fill_rect(face, {3, 3, kFaceWidth - 6, kFaceHeight - 6}, 15, art::vertical(art::grey(44), art::grey(30)));
  draw_screw(face, {22, 22});
  draw_screw(face, {kFaceWidth - 22, 22});
  // The card opening: a grey rim round a near-black hole. The card, drawn
  // at 0.98, covers only 125 px of its 131: the ring it leaves must read as
  // the instrument's dark inside, not let the panel through, so it is not
  // the transparent pure black.
  art::fill_disc(face, kCardCentre, 136, art::radial(art::grey(100), art::grey(70)));
  art::fill_disc(face, kCardCentre, 131, art::solid(art::grey(12)));
  // Index marks every 45 degrees round the opening; the left one is left
  // out where the glideslope scale sits.
  for (double degrees : {-45.0, 0.0, 45.0, 135.0, -135.0})
    art::tick(face, kCardCentre, degrees, 132, 146, {3, kWhite});
  cairo_t* cr = face.cr();
  // Lubber triangle at the top of the opening, index at the bottom.
  triangle(cr, {kCardCentre.x, 59}, {kCardCentre.x - 9, 43}, {kCardCentre.x + 9, 43});
  fill_path(cr, kYellow);
  triangle(cr, {kCardCentre.x, 314}, {kCardCentre.x - 8, 328}, {kCardCentre.x + 8, 328});
  fill_path(cr, kWhite);
  draw_glideslope_scale(face);
  const art::Point course_knob = knob_centre(geo::course_knob);
  const art::Point heading_knob = knob_centre(geo::heading_knob);
  draw_knob(face, course_knob);
  draw_course_symbol(face, course_knob);
  draw_knob(face, heading_knob);
  draw_bug_symbol(face, heading_knob);
  const art::Font legend{"DejaVu Sans", 10, true};
  art::label(face, {course_knob.x, 281}, "CRS", legend, kWhite);
  art::label(face, {heading_knob.x, 281}, "HDG", legend, kWhite);
  out.save_8bit(face, "hsi_face.bmp");
}

// ------------------------------------------------------------------ card

constexpr int kCardSize = 256;
constexpr art::Point kTextureCentre{128, 128};

// The numerals' ink is centred this far out on the texture. The course disc
// (radius 88 about the needles' centre, which lies 2 px above the card's)
// reaches 90 screen px from the card's centre straight up, and the texture
// is drawn at 0.98: the numerals' feet must clear that edge under the lubber
// line, and their heads the long marks, at every heading.
constexpr double kNumeralRadius = 101;

// Bearing b lies at needle angle b - 90 on the unturned card: N up, E right.
void draw_card(const art::Output& out) {
  art::Canvas card(kCardSize, kCardSize);
  art::fill_rect(card, {0, 0, kCardSize, kCardSize}, 0, art::solid(art::grey(26)));
  for (int bearing = 0; bearing < 360; bearing += 5) {
    const bool ten = bearing % 10 == 0;
    art::tick(card, kTextureCentre, bearing - 90.0, ten ? 112 : 118, 126,
              {ten ? 2.2 : 1.5, kWhite});
  }
  static const char* const labels[] = {"N", "3", "6", "E", "12", "15",
                                       "S", "21", "24", "W", "30", "33"};
  cairo_t* cr = card.cr();
  for (int i = 0; i < 12; ++i) {
    const bool cardinal = i % 3 == 0;
    cairo_save(cr);
    cairo_translate(cr, kTextureCentre.x, kTextureCentre.y);
    cairo_rotate(cr, i * 30 * kDegrees);
    art::label(card, {0, -kNumeralRadius}, labels[i],
               {"DejaVu Sans", cardinal ? 18.0 : 15.0, true, !cardinal}, kWhite);
    cairo_restore(cr);
  }
  out.save_8bit(card, "compass_card.bmp");
}

// The card shows through a disc centred on its turning point, the window's
// own (turning point - window top-left).
void draw_card_window(const art::Output& out) {
  art::Canvas window(geo::card_window_width, geo::card_window_height);
  art::mask_disc(window, {geo::card_x - geo::card_window_x, geo::card_y - geo::card_window_y},
                 geo::card_window_radius);
  out.save_8bit(window, "compass_card_window.bmp");
}

// ------------------------------------------------------------------ course

// The course arrow's head and tail end this far from the centre; the
// deviation bar fills the gap between them when it is centred.
constexpr double kCourseGap = 42;
constexpr double kDotSpacing = 25.5;  // one dot; the outer dots are two

void draw_course_disc(const art::Output& out) {
  constexpr geometry::Pointer n = geo::course_disc;
  art::Canvas disc = art::pointer_canvas(n);
  const art::Point pivot{n.hub_x, n.hub_y};
  art::fill_disc(disc, pivot, geo::course_disc_radius, art::radial(art::grey(34), art::grey(26)));
  for (double d : {-2 * kDotSpacing, -kDotSpacing, kDotSpacing, 2 * kDotSpacing})
    art::fill_disc(disc, {pivot.x, pivot.y + d}, 4.2, art::solid(kWhite));
  cairo_t* cr = disc.cr();
  // Head: shaft from the gap to the arrow, arrow reaching the right end.
  cairo_rectangle(cr, pivot.x + kCourseGap, pivot.y - 3, 44, 6);
  fill_path(cr, kYellow);
  triangle(cr, {double(n.width), pivot.y}, {pivot.x + 84, pivot.y - 12}, {pivot.x + 84, pivot.y + 12});
  fill_path(cr, kYellow);
  // Tail: a plain shaft from the left end to the gap.
  cairo_rectangle(cr, 0, pivot.y - 3, pivot.x - kCourseGap, 6);
  fill_path(cr, kYellow);
  out.save_8bit(disc, "course_disc.bmp");
}

// The bar lies along the texture's x axis through its middle; the texture
// is magnified 1.5 times, so it spans the course gap at 2 x 28 texture px.
void draw_deviation_bar(const art::Output& out) {
  art::Canvas bar(256, 256);
  const double half_length = kCourseGap / 1.5, half_width = 2.2;
  art::fill_rect(bar, {128 - half_length, 128 - half_width, 2 * half_length, 2 * half_width}, 0,
                 art::solid(kYellow));
  out.save_8bit(bar, "deviation_bar.bmp");
}

// The bar shows through a disc a pixel wider than the course disc, centred
// on the needles' pivot: the window's own (pivot - window top-left). The
// fixed aircraft symbol and the lubber lines are the window's own yellow
// pixels.
void draw_deviation_window(const art::Output& out) {
  constexpr int rim = geo::course_disc_radius + 1;
  art::Canvas window(256, 256);
  const art::Point centre{geo::pivot_x - geo::deviation_window_x,
                          geo::pivot_y - geo::deviation_window_y};
  art::mask_disc(window, centre, rim);
  cairo_t* cr = window.cr();
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Aircraft symbol, nose up.
  cairo_new_path(cr);
  cairo_move_to(cr, centre.x, centre.y - 17);
  cairo_line_to(cr, centre.x, centre.y + 13);
  stroke_path(cr, kYellow, 3.5);
  cairo_new_path(cr);
  cairo_move_to(cr, centre.x - 19, centre.y - 3);
  cairo_line_to(cr, centre.x + 19, centre.y - 3);
  stroke_path(cr, kYellow, 3.5);
  cairo_new_path(cr);
  cairo_move_to(cr, centre.x - 7, centre.y + 12);
  cairo_line_to(cr, centre.x + 7, centre.y + 12);
  stroke_path(cr, kYellow, 3);
  // Lubber lines at the top and bottom of the disc.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (double sign : {-1.0, 1.0}) {
    cairo_new_path(cr);
    cairo_move_to(cr, centre.x, centre.y + sign * rim);
    cairo_line_to(cr, centre.x, centre.y + sign * 78);
    stroke_path(cr, kYellow, 3);
  }
  out.save_8bit(window, "deviation_bar_window.bmp");
}

// ------------------------------------------------------------------ small parts

// Heading bug: a yellow outline triangle 105 to 127 pixels out, pointing
// away from the centre.
void draw_heading_bug(const art::Output& out) {
  art::Canvas bug = art::pointer_canvas(geo::heading_bug);
  cairo_t* cr = bug.cr();
  triangle(cr, {2, 1.5}, {2, 20.5}, {21, 11});
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  stroke_path(cr, kYellow, 3);
  out.save_8bit(bug, "heading_bug.bmp");
}

// NAV flag: a tilted red-and-white striped plate lettered NAV. The needle
// points along the course, so the lettering runs across the bitmap's x axis
// to read upright when the course points up.
void draw_nav_flag(const art::Output& out) {
  art::Canvas flag = art::pointer_canvas(geo::nav_flag);
  cairo_t* cr = flag.cr();
  cairo_save(cr);
  cairo_translate(cr, 20, 21);
  cairo_rotate(cr, 12 * kDegrees);
  cairo_rectangle(cr, -15, -17, 30, 34);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
  cairo_paint(cr);
  for (int i = -6; i < 6; ++i) {
    cairo_new_path(cr);
    cairo_move_to(cr, -20, i * 10.0);
    cairo_line_to(cr, 20, i * 10.0 + 14);
    cairo_line_to(cr, 20, i * 10.0 + 19);
    cairo_line_to(cr, -20, i * 10.0 + 5);
    cairo_close_path(cr);
    fill_path(cr, kRed);
  }
  cairo_rotate(cr, 90 * kDegrees);
  art::fill_rect(flag, {-14, -7, 28, 14}, 2, art::solid(art::grey(245)));
  art::label(flag, {0, 0}, "NAV", {"DejaVu Sans", 10, true}, art::rgb(30, 30, 30));
  cairo_restore(cr);
  out.save_8bit(flag, "nav_flag.bmp");
}

// TO/FROM arrow: a white triangle pointing right, its axis on the hub's row.
void draw_to_from_arrow(const art::Output& out) {
  constexpr geometry::Pointer n = geo::to_from_arrow;
  art::Canvas arrow = art::pointer_canvas(n);
  triangle(arrow.cr(), {0.5, 0}, {0.5, 2.0 * n.hub_y}, {n.width - 0.5, double(n.hub_y)});
  fill_path(arrow.cr(), kWhite);
  out.save_8bit(arrow, "to_from_arrow.bmp");
}

// Glideslope pointer: a yellow triangle pointing right at the scale.
void draw_glideslope_pointer(const art::Output& out) {
  art::Canvas pointer(15, 19);
  triangle(pointer.cr(), {0.5, 0.5}, {0.5, 18.5}, {14.5, 9.5});
  fill_path(pointer.cr(), kYellow);
  out.save_8bit(pointer, "glideslope_pointer.bmp");
}

// Glideslope flag: a red-and-white striped vertical plate lettered GS.
void draw_glideslope_flag(const art::Output& out) {
  art::Canvas flag(22, 98);
  cairo_t* cr = flag.cr();
  cairo_rectangle(cr, 0, 0, 22, 98);
  fill_path(cr, art::grey(245));
  for (int i = -2; i < 12; ++i) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0, i * 10.0);
    cairo_line_to(cr, 22, i * 10.0 + 10);
    cairo_line_to(cr, 22, i * 10.0 + 15);
    cairo_line_to(cr, 0, i * 10.0 + 5);
    cairo_close_path(cr);
    fill_path(cr, kRed);
  }
  art::fill_rect(flag, {2, 34, 18, 30}, 2, art::solid(art::grey(245)));
  const art::Font letters{"DejaVu Sans", 11, true};
  art::label(flag, {11, 42}, "G", letters, art::rgb(30, 30, 30));
  art::label(flag, {11, 56}, "S", letters, art::rgb(30, 30, 30));
  out.save_8bit(flag, "glideslope_flag.bmp");
}

}  // namespace

ART_REGISTER(hsi) {
  draw_face(out);
  draw_card(out);
  draw_card_window(out);
  draw_course_disc(out);
  draw_deviation_bar(out);
  draw_deviation_window(out);
  draw_heading_bug(out);
  draw_nav_flag(out);
  draw_to_from_arrow(out);
  draw_glideslope_pointer(out);
  draw_glideslope_flag(out);
}
