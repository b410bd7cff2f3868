// The airspeed indicator's bitmaps: dial face, three pointers, two Mach drum
// strips and their windows.
#include <cmath>
#include <string>

#include "artwork/art.h"
#include "instruments/flight/airspeed/airspeed_geometry.h"

namespace {

namespace geo = airspeed_geometry;

constexpr art::Point kPivot = art::pixel_centre(geo::pivot_x, geo::pivot_y);

// The needles' calibration table: the face puts a mark on each point.
using geo::SpeedMark;
constexpr auto& kSpeedPoints = geo::speed_marks;

double angle_of(const SpeedMark& p) { return art::angle_to(kPivot, art::pixel_centre(p.x, p.y)); }

const art::Colour kInk = art::grey(245);

// Scale marks: a long mark through every table point, a short one every 10
// knots between them at the angle the needle turns to (the host turns the
// needle in proportion to the value between neighbouring points).
void draw_scale(art::Canvas& face) {
  const art::Stroke major{3, kInk};
  const art::Stroke minor{1.6, kInk};
  const art::Font numerals{"DejaVu Sans", 16, true, true};
  for (std::size_t i = 0; i < std::size(kSpeedPoints); ++i) {
    const SpeedMark& p = kSpeedPoints[i];
    const double degrees = angle_of(p);
    if (p.value == 40) {
      // The resting point below the scale: a thin mark, no numeral.
      art::tick(face, kPivot, degrees, 108, 125, {2, kInk});
    } else {
      art::tick(face, kPivot, degrees, 103, 125, major);
      // The 60 would touch the Mach box's corner: it sits further out by
      // its mark, in a smaller size.
      if (p.value == 60)
        art::numeral(face, kPivot, 92, degrees, "60", {"DejaVu Sans", 14, true, true}, kInk);
      else
        art::numeral(face, kPivot, 81, degrees, std::to_string(p.value), numerals, kInk);
    }
    if (i + 1 == std::size(kSpeedPoints)) break;
    const SpeedMark& q = kSpeedPoints[i + 1];
    double to = angle_of(q);
    while (to < degrees) to += 360;  // the scale runs clockwise
    for (int knots = p.value + 10; knots < q.value; knots += 10) {
      const double f = double(knots - p.value) / (q.value - p.value);
      art::tick(face, kPivot, degrees + f * (to - degrees), 112, 125, minor);
    }
  }
}

void draw_mach_box(art::Canvas& face) {
  art::fill_rect(face, {103, 63, 61, 56}, 4, art::solid(art::grey(70)));
  art::fill_rect(face, {105, 65, 57, 52}, 3, art::solid(art::grey(8)));
  // The tenths window is shorter than the hundredths one; the face carries
  // the tenths drum's blank surface on above and below it, so both drums
  // show the same height.
  constexpr geo::Drum t = geo::tenths_drum, h = geo::hundredths_drum;
  art::fill_rect(face, {double(t.x), double(h.y), double(t.window_width), double(h.window_height)},
                 0, art::solid(art::grey(48)));
  art::fill_disc(face, {106.5, 103}, 1.6, art::solid(kInk));  // decimal point
  art::label(face, {96, 99}, "M", {"DejaVu Sans", 12, true}, kInk);
}

// Lower right: the knob whose halves step the speed bug, centred on the seam
// between the two click areas.
void draw_bug_knob(art::Canvas& face) {
  const art::Point centre{geo::knob_seam, 246};
  art::fill_disc(face, centre, 20, art::radial(art::grey(90), art::grey(40)));
  for (int i = 0; i < 36; ++i)
    art::tick(face, centre, i * 10, 16, 20, {1.2, art::grey(25)});
  art::fill_disc(face, centre, 14, art::radial(art::grey(75), art::grey(45)));
  cairo_t* cr = face.cr();
  cairo_new_path(cr);
  cairo_move_to(cr, centre.x - 6, centre.y - 5);
  cairo_line_to(cr, centre.x + 6, centre.y - 5);
  cairo_line_to(cr, centre.x, centre.y + 5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.86, 0.12, 0.12);
  cairo_fill(cr);
}

void draw_face(const art::Output& out) {
  art::Canvas face(geo::width, geo::height);
  // The bezel whole: the pivot is 134.5 pixels from the left and bottom
  // edges, so a larger disc would be cut flat there.
  art::fill_disc(face, kPivot, 134, art::radial(art::grey(120), art::grey(60)));
  art::fill_disc(face, kPivot, 128, art::radial(art::grey(30), art::grey(16)));
  draw_scale(face);
  draw_mach_box(face);
  const art::Font legend{"DejaVu Sans", 12, true};
  art::label(face, {kPivot.x, 172}, "KNOTS", legend, kInk);
  art::label(face, {kPivot.x, 190}, "AIRSPEED", {"DejaVu Sans", 9}, art::grey(200));
  draw_bug_knob(face);
  out.save_8bit(face, "airspeed_face.bmp");
}

// White arrow from the pivot to the right end; dark counterweight with two
// hubs on the left.
void draw_main_pointer(const art::Output& out) {
  constexpr geometry::Pointer n = geo::main_needle;
  art::Canvas c = art::pointer_canvas(n);
  const art::Point pivot{n.hub_x, n.hub_y};
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, 12, 7, 36, 8);
  cairo_set_source_rgb(cr, 0.24, 0.24, 0.24);
  cairo_fill(cr);
  art::fill_disc(c, {12, 11}, 9, art::radial(art::grey(80), art::grey(45)));
  art::needle(c, pivot, {.tip = 105, .tail = 0, .hub_width = 7, .tip_width = 0, .tail_width = 7,
                         .point_length = 22, .shoulder_width = 6, .colour = art::grey(250)});
  art::fill_disc(c, pivot, 10.5, art::radial(art::grey(85), art::grey(45)));
  art::fill_disc(c, pivot, 3, art::solid(art::grey(150)));
  out.save_8bit(c, "airspeed_needle.bmp");
}

// Red-and-white stripes on the outer 24 pixels only, over the scale's marks
// (from 103 pixels out): clear from the pivot and over the numerals (81
// pixels out), so that it never hides the speed it points at.
void draw_limit_pointer(const art::Output& out) {
  constexpr geometry::Pointer n = geo::limit_needle;
  art::Canvas c = art::pointer_canvas(n);
  cairo_t* cr = c.cr();
  const double from = n.width - 24, to = n.width, axis = n.hub_y, half = 3;
  for (int i = 0; from + i * 6 < to; ++i) {
    const double x0 = from + i * 6, x1 = std::fmin(x0 + 6, to);
    cairo_rectangle(cr, x0, axis - half, x1 - x0, 2 * half);
    if (i % 2 == 0)
      cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
    else
      cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_fill(cr);
  }
  out.save_8bit(c, "limit_speed_needle.bmp");
}

// A red triangle on the rim, pointing outward; clear elsewhere.
void draw_speed_bug(const art::Output& out) {
  constexpr geometry::Pointer n = geo::bug_needle;
  art::Canvas c = art::pointer_canvas(n);
  cairo_t* cr = c.cr();
  cairo_move_to(cr, n.width - 18, n.hub_y - 7);
  cairo_line_to(cr, n.width - 18, n.hub_y + 7);
  cairo_line_to(cr, n.width, n.hub_y);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.88, 0.1, 0.1);
  cairo_fill(cr);
  out.save_8bit(c, "speed_bug_needle.bmp");
}

// A drum strip whose whole value k shows digit k centred in the window: the
// host shows the strip from offset k / max * (strip - window) on, so the
// digits are (strip - window) / max apart, the first half a window down.
void draw_drum(const art::Output& out, const geo::Drum& drum, const std::string& file_name) {
  art::Canvas strip(drum.strip_width, drum.strip_height);
  art::fill_rect(strip, {0, 0, double(drum.strip_width), double(drum.strip_height)}, 0,
                 art::solid(art::grey(48)));
  const double pitch = double(drum.strip_height - drum.window_height) / drum.max_value;
  const art::Font digits{"DejaVu Sans Mono", 21, true};
  for (int k = 0; k <= drum.max_value; ++k) {
    const art::Point at{drum.strip_width / 2.0, drum.window_height / 2.0 + k * pitch};
    art::label(strip, at, std::to_string(k % 10), digits, kInk);
  }
  out.save_8bit(strip, file_name);
}

void draw_window(const art::Output& out, const geo::Drum& drum, const std::string& file_name) {
  art::Canvas c(drum.window_width, drum.window_height);
  art::mask_rect(c, {0, 0, double(drum.window_width), double(drum.window_height)});
  out.save_8bit(c, file_name);
}

}  // namespace

ART_REGISTER(airspeed) {
  draw_face(out);
  draw_main_pointer(out);
  draw_limit_pointer(out);
  draw_speed_bug(out);
  draw_drum(out, geo::tenths_drum, "mach_tenths_strip.bmp");
  draw_window(out, geo::tenths_drum, "mach_tenths_window.bmp");
  draw_drum(out, geo::hundredths_drum, "mach_hundredths_strip.bmp");
  draw_window(out, geo::hundredths_drum, "mach_hundredths_window.bmp");
}
