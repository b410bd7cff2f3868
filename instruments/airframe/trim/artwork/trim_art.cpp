// Bitmaps of the trim indicator: the strip (black above row 149, then the
// trim wheel seen edge-on, 168 rows down to the strip's end) and the
// one-colour window it is seen through.
#include "artwork/art.h"

namespace {

constexpr int kWidth = 62;
constexpr int kStripHeight = 317;
constexpr int kWindowHeight = 167;
constexpr int kWheelTop = 149;   // the first row of the wheel
constexpr double kCentreX = kWidth / 2.0;
constexpr double kStemTop = 296;  // the wheel narrows to its stem here

// A pointed oval from the wheel's top row down to its stem.
void wheel_outline(cairo_t* cr, double half_width) {
  const double mid = (kWheelTop + kStemTop) / 2;
  cairo_new_path(cr);
  cairo_move_to(cr, kCentreX, kWheelTop);
  cairo_curve_to(cr, kCentreX + half_width, kWheelTop + 30,
                 kCentreX + half_width, mid + 40, kCentreX, kStemTop);
  cairo_curve_to(cr, kCentreX - half_width, mid + 40,
                 kCentreX - half_width, kWheelTop + 30, kCentreX, kWheelTop);
  cairo_close_path(cr);
}

void draw_wheel(art::Canvas& strip) {
  cairo_t* cr = strip.cr();
  cairo_save(cr);
  cairo_rectangle(cr, 0, kWheelTop, kWidth, kStripHeight - kWheelTop);
  cairo_clip(cr);

  // The stem, under the wheel, reaching the strip's last row.
  art::fill_rect(strip, {kCentreX - 5, kStemTop - 12, 10, kStripHeight - kStemTop + 12},
                 1, art::vertical(art::grey(120), art::grey(90)));

  // The rim: grey, lighter on the left where the light comes from.
  wheel_outline(cr, 38);
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, kWidth, 0);
  cairo_pattern_add_color_stop_rgb(rim, 0, 0.72, 0.72, 0.72);
  cairo_pattern_add_color_stop_rgb(rim, 1, 0.42, 0.42, 0.42);
  cairo_set_source(cr, rim);
  cairo_fill(cr);
  cairo_pattern_destroy(rim);

  // Curved white bands across the wheel's face: its grip ridges.
  wheel_outline(cr, 38);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
  cairo_set_line_width(cr, 2.5);
  for (double y = kWheelTop + 16; y < kStemTop - 10; y += 15) {
    cairo_move_to(cr, 4, y);
    cairo_curve_to(cr, 20, y + 7, 42, y + 7, kWidth - 4, y);
  }
  cairo_stroke(cr);

  // The dark groove down the centre of the rim.
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, kCentreX, kWheelTop);
  cairo_line_to(cr, kCentreX, kStemTop);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

ART_REGISTER(trim) {
  art::Canvas strip(kWidth, kStripHeight);
  draw_wheel(strip);
  out.save_8bit(strip, "trim_strip.bmp");

  art::Canvas window(kWidth, kWindowHeight);
  art::mask_rect(window, {0, 0, kWidth, kWindowHeight});
  out.save_8bit(window, "trim_window.bmp");
}
