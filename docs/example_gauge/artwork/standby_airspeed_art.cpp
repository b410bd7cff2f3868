// The standby airspeed indicator's bitmaps: the face with a mark and a
// numeral at each scale point, and the needle.
#include <iterator>
#include <string>

#include "artwork/art.h"
#include "docs/example_gauge/standby_airspeed_geometry.h"

namespace {

namespace geo = standby_airspeed;

void draw_face(const art::Output& out) {
  art::Canvas face(geo::size, geo::size);
  const art::Point pivot = art::pixel_centre(geo::pivot_x, geo::pivot_y);
  art::fill_disc(face, pivot, 78, art::vertical(art::grey(120), art::grey(40)));
  art::fill_disc(face, pivot, 72, art::radial(art::grey(30), art::grey(14)));
  const art::Font numerals{"DejaVu Sans", 13, true};
  // The end numerals stand a little outside the sweep, in the gap at the
  // bottom, so that the needle resting on an end leaves its numeral
  // readable; the middle one stands under its mark.
  constexpr double outward[std::size(geo::scale)] = {-20, 0, 20};
  for (size_t i = 0; i < std::size(geo::scale); ++i) {
    const geo::ScalePoint& p = geo::scale[i];
    const art::Point mark = art::pixel_centre(p.x, p.y);
    art::tick_at(face, pivot, mark, 4, 8, {2.5, art::grey(245)});
    art::numeral(face, pivot, 45, art::angle_to(pivot, mark) + outward[i],
                 std::to_string(static_cast<int>(p.knots)), numerals, art::grey(235));
  }
  art::label(face, {pivot.x, pivot.y - 24}, "KNOTS", {"DejaVu Sans", 9, true}, art::grey(200));
  out.save_8bit(face, "standby_face.bmp");
}

void draw_needle(const art::Output& out) {
  art::Canvas needle(geo::needle_width, geo::needle_height);
  art::needle(needle, art::pixel_centre(geo::needle_hub_x, geo::needle_hub_y),
              {.tip = geo::needle_width - geo::needle_hub_x - 1.0, .tail = 6, .hub_width = 4,
               .tail_width = 4, .hub_radius = 4, .colour = art::grey(245)});
  out.save_8bit(needle, "standby_needle.bmp");
}

}  // namespace

ART_REGISTER(standby_airspeed) {
  draw_face(out);
  draw_needle(out);
}
