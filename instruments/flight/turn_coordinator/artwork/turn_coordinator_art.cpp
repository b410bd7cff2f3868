// The turn coordinator's bitmaps: black base, face with rate marks and the
// ball tube, turn needle, slip ball and warning flag.
#include <cmath>
#include <numbers>

#include "artwork/art.h"
#include "instruments/flight/turn_coordinator/turn_coordinator_geometry.h"

namespace {

namespace geo = turn_coordinator_geometry;

constexpr int kSize = geo::size;
constexpr art::Point kDialCentre{151, 151};
// The needle's pivot on the face, at a pixel centre like the marks.
constexpr art::Point kPivot = art::pixel_centre(geo::pivot_x, geo::pivot_y);

// The needle's calibration table, L end to R end: each gets a mark through
// its pixel.
using RatePoint = geo::RateMark;
constexpr const auto& kMarks = geo::rate_marks;
constexpr RatePoint kEnds[] = {kMarks[0], kMarks[4]};
constexpr RatePoint kStandardRates[] = {kMarks[1], kMarks[3]};
constexpr RatePoint kCentreIndex = kMarks[2];

constexpr art::Point centre_of(RatePoint p) { return art::pixel_centre(p.x, p.y); }

const art::Colour kInk = art::grey(245);

// The ball rests with its top-left corner here and slides along a line that
// drops ball_y_scale pixel for each ball_x_scale pixel to the right.
constexpr art::Point kBallRest{geo::ball_x, geo::ball_y};
constexpr double kBallWidth = geo::ball_width, kBallHeight = geo::ball_height;
constexpr double kTubeSlope = geo::ball_y_scale / geo::ball_x_scale;

void draw_rate_marks(art::Canvas& face) {
  const art::Stroke index{6, kInk};
  const art::Stroke rate{6, kInk};
  const art::Stroke end{3, art::grey(200)};
  art::tick_at(face, kPivot, centre_of(kCentreIndex), 12, 12, index);
  for (RatePoint p : kStandardRates) art::tick_at(face, kPivot, centre_of(p), 12, 12, rate);
  for (RatePoint p : kEnds) art::tick_at(face, kPivot, centre_of(p), 8, 8, end);
  // L and R stand clear of the needle at its end positions.
  const art::Font letters{"DejaVu Sans", 22, true};
  art::label(face, {78, 94}, "L", letters, kInk);
  art::label(face, {222, 94}, "R", letters, kInk);
}

// Centre line of the tube: the straight path of the ball's middle, bent up
// a little towards both ends so the tube reads as curved glass; the ball
// stays inside it over the usual slip range.
constexpr double kTubeLeft = 60, kTubeRight = 250, kTubeHalfHeight = 22, kTubeBend = 6;

art::Point tube_axis(double x) {
  const art::Point rest{kBallRest.x + kBallWidth / 2, kBallRest.y + kBallHeight / 2};
  const double u = (x - rest.x) / ((kTubeRight - kTubeLeft) / 2);
  return {x, rest.y + (x - rest.x) * kTubeSlope - kTubeBend * u * u};
}

void stroke_tube(cairo_t* cr, double width) {
  cairo_new_path(cr);
  for (double x = kTubeLeft; x <= kTubeRight; x += 2) {
    const art::Point p = tube_axis(x);
    cairo_line_to(cr, p.x, p.y);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// A glass tube along the ball's path with round ends, and the two centre
// lines either side of the resting ball.
void draw_ball_tube(art::Canvas& face) {
  cairo_t* cr = face.cr();
  cairo_set_source_rgb(cr, 0.42, 0.42, 0.42);
  stroke_tube(cr, 2 * kTubeHalfHeight + 6);
  const double top = tube_axis(kBallRest.x).y - kTubeHalfHeight;
  cairo_pattern_t* glass = cairo_pattern_create_linear(0, top, 0, top + 2 * kTubeHalfHeight);
  cairo_pattern_add_color_stop_rgb(glass, 0, 0.78, 0.78, 0.74);
  cairo_pattern_add_color_stop_rgb(glass, 0.25, 0.93, 0.93, 0.9);
  cairo_pattern_add_color_stop_rgb(glass, 1, 0.62, 0.62, 0.58);
  cairo_set_source(cr, glass);
  stroke_tube(cr, 2 * kTubeHalfHeight);
  cairo_pattern_destroy(glass);
  for (double x : {kBallRest.x - 2.5, kBallRest.x + kBallWidth + 2.5}) {
    const art::Point m = tube_axis(x);
    cairo_new_path(cr);
    cairo_move_to(cr, x, m.y - kTubeHalfHeight);
    cairo_line_to(cr, x, m.y + kTubeHalfHeight);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 2.5);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_stroke(cr);
  }
}

// The needle sweeps the upper half above its pivot, so no lettering may lie
// there: the two-minute legend sits under the needle's hub, between hub and
// ball tube, and the instrument's name stands at the left, across from the
// flag window. The power legend stays under the tube.
void draw_legends(art::Canvas& face) {
  const art::Font legend{"DejaVu Sans", 11, true};
  art::label(face, {kPivot.x, 187}, "2 MIN", legend, kInk);
  const art::Font name{"DejaVu Sans", 10};
  art::label(face, {66, 127}, "TURN", name, art::grey(200));
  art::label(face, {66, 141}, "COORDINATOR", name, art::grey(200));
  art::label(face, {150.5, 264}, "D.C.", legend, kInk);
  art::label(face, {150.5, 279}, "ELEC", legend, kInk);
}

// The flag shows through a small square window at the right: a frame 4
// pixels round the flag, dark a pixel round it.
void draw_flag_window(art::Canvas& face) {
  const double x = geo::flag_x, y = geo::flag_y, w = geo::flag_width, h = geo::flag_height;
  art::fill_rect(face, {x - 4, y - 4, w + 8, h + 8}, 3, art::solid(art::grey(90)));
  art::fill_rect(face, {x - 1, y - 1, w + 2, h + 2}, 2, art::solid(art::grey(12)));
}

void draw_face(const art::Output& out) {
  art::Canvas face(kSize, kSize);
  art::fill_disc(face, kDialCentre, 150, art::radial(art::grey(110), art::grey(55)));
  art::fill_disc(face, kDialCentre, 143, art::radial(art::grey(30), art::grey(14)));
  draw_rate_marks(face);
  draw_flag_window(face);
  draw_legends(face);
  draw_ball_tube(face);
  out.save_8bit(face, "turn_face.bmp");
}

// Dark hub round the pivot, dark shaft, white rounded bar from about 59 to
// 118 pixels out.
void draw_needle(const art::Output& out) {
  art::Canvas c = art::pointer_canvas(geo::needle);
  const art::Point pivot{geo::needle.hub_x, geo::needle.hub_y};
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, pivot.x, pivot.y - 3, 62, 6);
  cairo_set_source_rgb(cr, 0.28, 0.28, 0.28);
  cairo_fill(cr);
  art::fill_rect(c, {pivot.x + 58, pivot.y - 4.5, 59.5, 9}, 4.5, art::vertical(art::grey(255), art::grey(215)));
  art::fill_disc(c, pivot, 15.5, art::radial(art::grey(85), art::grey(40)));
  art::fill_disc(c, pivot, 5, art::solid(art::grey(110)));
  out.save_8bit(c, "turn_needle.bmp");
}

void draw_ball(const art::Output& out) {
  art::Canvas c{int(kBallWidth), int(kBallHeight)};
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_translate(cr, kBallWidth / 2, kBallHeight / 2);
  cairo_scale(cr, kBallWidth / 2 - 0.5, kBallHeight / 2 - 0.5);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
  cairo_pattern_t* shade = cairo_pattern_create_radial(11, 12, 2, 15, 19, 19);
  cairo_pattern_add_color_stop_rgb(shade, 0, 0.5, 0.5, 0.5);
  cairo_pattern_add_color_stop_rgb(shade, 1, 0.16, 0.16, 0.16);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  out.save_8bit(c, "turn_ball.bmp");
}

// Red and black diagonal bands with a light top edge.
void draw_flag(const art::Output& out) {
  constexpr double w = geo::flag_width, h = geo::flag_height;
  art::Canvas c(geo::flag_width, geo::flag_height);
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source_rgb(cr, 0.06, 0.06, 0.06);
  cairo_fill(cr);
  for (int i = -4; i < 8; ++i) {
    cairo_new_path(cr);
    const double y = i * 10.0;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, w, y + 12);
    cairo_line_to(cr, w, y + 17);
    cairo_line_to(cr, 0, y + 5);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.85, 0.08, 0.08);
    cairo_fill(cr);
  }
  cairo_rectangle(cr, 0, 0, w, 3);
  cairo_set_source_rgb(cr, 0.88, 0.88, 0.85);
  cairo_fill(cr);
  out.save_8bit(c, "turn_flag.bmp");
}

}  // namespace

ART_REGISTER(turn_coordinator) {
  out.save_8bit(art::Canvas(kSize, kSize), "turn_base.bmp");
  draw_face(out);
  draw_needle(out);
  draw_ball(out);
  draw_flag(out);
}
