// The shared rotor speed face; see rotor_speed_art.h.
#include "instruments/engine/dial_template/artwork/rotor_speed_art.h"

#include <string>

#include "instruments/engine/dial_template/artwork/dial_art.h"
#include "instruments/engine/dial_template/rotor_speed_face.h"

namespace dial_art {
namespace {

constexpr art::Point kPivot = pixel_centre(dial::rotor_speed_pivot_x,
                                           dial::rotor_speed_pivot_y);
constexpr art::Point kSubdial =
    pixel_centre(dial::subdial_centre_x, dial::subdial_centre_y);
constexpr std::span<const dial::ScalePoint> kMarks = dial::rotor_speed_marks;

void draw_scale(art::Canvas& face) {
  const art::Stroke long_mark{3.6, kInk};
  const art::Stroke short_mark{2.0, kInk};
  // Long marks every 10 through the points themselves, short ones between
  // them and at 105, the orange limit mark at 107.
  point_marks(face, kPivot, kMarks.first(kMarks.size() - 1), 17, 5, long_mark);
  value_marks(face, kPivot, kMarks, 5, 105, 10, 8, 5, short_mark);
  art::tick_at(face, kPivot, pixel_centre(kMarks.back()), 19, 7,
               {5.5, kLimitOrange});
  const art::Font font = numeral_font(17);
  for (int percent = 0; percent <= 100; percent += 10)
    value_numeral(face, kPivot, kMarks, percent, 31, std::to_string(percent),
                  font);
}

// The sub-dial: its own dark well with a mark for every unit, 0 at the
// bottom, clockwise; numerals on the even ones only, large enough to read at
// the size a panel shows the dial.
void draw_subdial(art::Canvas& face) {
  art::fill_disc(face, kSubdial, 37, art::solid(art::grey(70)));
  art::fill_disc(face, kSubdial, 35.5, art::radial(art::rgb(30, 31, 34),
                                                   art::rgb(14, 15, 17)));
  const art::Font font = numeral_font(13.5);
  for (int k = 0; k < 10; ++k) {
    const double degrees = dial::subdial_degrees(k);
    if (k % 2 == 0) {
      art::tick(face, kSubdial, degrees, 31.5, 35, {2.4, kInk});
      art::numeral(face, kSubdial, 24.5, degrees, std::to_string(k), font, kInk);
    } else {
      art::tick(face, kSubdial, degrees, 32.5, 35, {1.8, kInk});
    }
  }
}

}  // namespace

void draw_rotor_speed_face(art::Canvas& face, std::string_view rotor) {
  draw_bezel_and_disc(face, default_disc());
  draw_scale(face);
  draw_subdial(face);
  art::label(face, {kFaceCentre.x + 4, kFaceCentre.y + 44}, rotor,
             lettering_font(24), kLettering);
  art::label(face, {kFaceCentre.x + 4, kFaceCentre.y + 68}, "PERCENT RPM",
             lettering_font(11), kLettering);
}

void save_subdial_needle(const art::Output& out, const char* file_name) {
  art::save_pointer(out, dial::subdial_needle_bitmap,
                    {.tip = 17, .tail = 6, .hub_width = 3, .tip_width = 1.2, .tail_width = 3,
                     .colour = art::grey(246), .ridge = 0},
                    {{4.2, art::solid(art::grey(90))},
                     {3.2, art::radial(art::grey(60), art::grey(28))}},
                    file_name);
}

}  // namespace dial_art
