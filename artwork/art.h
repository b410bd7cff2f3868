// Artwork library: draws gauge bitmaps with Cairo and Pango at build time and
// writes them as BMP files that the module resource scripts embed.
//
// Conventions shared with the gauges:
//  - Coordinates are pixels, origin top left, y downward.
//  - Angles are degrees, clockwise, 0 pointing right and -90 pointing up
//    (the needles' convention), so a face mark drawn at angle a is where a
//    needle returning a points.
//  - Pure black (0, 0, 0) is transparent for elements that ask for it; a
//    Canvas starts pure black, and the 8-bit writer keeps pure black for
//    exactly-black pixels only.
//  - Masks and windows are the near-black kMask (1, 1, 1) where the element
//    shows and pure black where it does not.
//
// A gauge's drawing code registers itself by name:
//
//   ART_REGISTER(clock) {
//     art::Canvas face(306, 302);
//     art::fill_disc(face, {157, 148}, 140, art::radial(art::grey(40), art::grey(20)));
//     out.save_8bit(face, "clock_face.bmp");
//   }
//
// and `artgen clock <dir>` runs it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pointer_bitmap.h"

namespace art {

// ---------------------------------------------------------------- colours

// An exact 8-bit colour, as stored in bitmaps.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};  // transparent
inline constexpr Rgb kMask{1, 1, 1};   // "shows" in masks and windows

// A drawing colour; channels 0..1, alpha 0..1.
struct Colour {
  double r = 0, g = 0, b = 0, a = 1;
};

constexpr Colour rgb(int r, int g, int b, double alpha = 1.0) {
  return {r / 255.0, g / 255.0, b / 255.0, alpha};
}
constexpr Colour grey(int level, double alpha = 1.0) { return rgb(level, level, level, alpha); }
constexpr Colour colour_of(Rgb c) { return rgb(c.r, c.g, c.b); }

// ---------------------------------------------------------------- geometry

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// The centre of bitmap pixel (x, y): pixel (x, y) covers x .. x + 1 in
// drawing coordinates, so needles turn about, and marks drawn through a
// pixel's centre cover, the pixel the element records and tables name.
constexpr Point pixel_centre(int x, int y) { return {x + 0.5, y + 0.5}; }

// Point at `radius` from `centre` in direction `degrees`.
Point polar(Point centre, double radius, double degrees);
// Direction from `from` to `to`, in degrees (the angle a needle at `from`
// needs to point at `to`).
double angle_to(Point from, Point to);

// ---------------------------------------------------------------- canvas

// An opaque RGB picture, initially pure black. cr() gives a Cairo context
// for any drawing the helpers below do not cover.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

  Rgb pixel(int x, int y) const;
  std::vector<Rgb> pixels() const;  // width * height, rows top to bottom
  void set_pixel(int x, int y, Rgb colour);

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// ---------------------------------------------------------------- fills

// A fill going from `from` to `to`: radially (centre to rim of the shape)
// or vertically (top to bottom of the shape). Solid when both are equal.
struct Shade {
  enum class Kind { Radial, Vertical };
  Colour from, to;
  Kind kind = Kind::Radial;
};
constexpr Shade solid(Colour c) { return {c, c, Shade::Kind::Radial}; }
constexpr Shade radial(Colour centre, Colour rim) { return {centre, rim, Shade::Kind::Radial}; }
constexpr Shade vertical(Colour top, Colour bottom) { return {top, bottom, Shade::Kind::Vertical}; }

void fill_disc(Canvas& c, Point centre, double radius, const Shade& shade);
// Annulus between the two radii; a radial shade runs from inner to outer edge.
void fill_ring(Canvas& c, Point centre, double inner_radius, double outer_radius,
               const Shade& shade);
void fill_rect(Canvas& c, Rect r, double corner_radius, const Shade& shade);
// Closed polygon (pointers, triangles); the shade spans its bounding box.
void fill_polygon(Canvas& c, const std::vector<Point>& corners, const Shade& shade);

// ---------------------------------------------------------------- marks

struct Stroke {
  double width = 1;
  Colour colour;
  bool round_caps = false;
};

// One radial mark from `inner_radius` to `outer_radius` at `degrees`.
void tick(Canvas& c, Point centre, double degrees, double inner_radius, double outer_radius,
          const Stroke& stroke);
// Marks from `from_degrees` to `to_degrees` inclusive, `intervals` equal
// steps apart (intervals + 1 marks). With skip_every = n, marks whose index
// is a multiple of n are left out (where longer marks go).
void ticks(Canvas& c, Point centre, double from_degrees, double to_degrees, int intervals,
           double inner_radius, double outer_radius, const Stroke& stroke, int skip_every = 0);
// A mark on the line from `pivot` through `target`, reaching `inward` pixels
// towards the pivot and `outward` pixels beyond the target: the needle at
// `pivot` aiming at `target` (a calibration table point) lies on it.
void tick_at(Canvas& c, Point pivot, Point target, double inward, double outward,
             const Stroke& stroke);
// Circular arc of the given radius between two angles.
void arc(Canvas& c, Point centre, double radius, double from_degrees, double to_degrees,
         const Stroke& stroke);

// ---------------------------------------------------------------- text

struct Font {
  std::string family = "DejaVu Sans";  // or "Liberation Sans"
  double size = 12;                    // pixels (em height)
  bool bold = false;
  bool condensed = false;
};

enum class Anchor { Centre, Left, Right };

// Text whose ink is centred vertically on `at`; horizontally centred on it
// or starting/ending there.
void label(Canvas& c, Point at, std::string_view text, const Font& font, Colour colour,
           Anchor anchor = Anchor::Centre);
// Text centred at `radius` from `centre` in direction `degrees` (numerals).
void numeral(Canvas& c, Point centre, double radius, double degrees, std::string_view text,
             const Font& font, Colour colour);
// Ink size of a text in pixels, for laying labels out.
Point text_size(std::string_view text, const Font& font);

// ---------------------------------------------------------------- needles

// A pointer drawn along +x from the hub: a blade from `tail` pixels behind
// the hub to `tip` pixels ahead of it, `hub_width` wide at the hub, narrowing
// to `tip_width` (0 = pointed) and to `tail_width` at the tail end, with an
// optional round boss. With point_length > 0 the blade runs from hub_width
// to shoulder_width and only its last point_length pixels narrow to the tip
// (a baton or sword hand). The half above the axis is lit slightly more than
// the half below it, giving the blade a ridge.
struct NeedleShape {
  double tip = 50;
  double tail = 0;
  double hub_width = 4;
  double tip_width = 0;
  double tail_width = 4;
  double point_length = 0;
  double shoulder_width = 4;
  double hub_radius = 0;
  Colour colour = grey(230);
  Colour hub_colour = grey(200);
  double ridge = 0.12;  // brightness difference between the two halves
};
void needle(Canvas& c, Point hub, const NeedleShape& shape);

// ---------------------------------------------------------------- masks

// Window areas painted exactly kMask without antialiasing, so a mask holds
// only (1,1,1) and (0,0,0).
void mask_rect(Canvas& c, Rect r);
void mask_disc(Canvas& c, Point centre, double radius);

// ---------------------------------------------------------------- drums

// A vertical strip of cells of `cell_height`, starting at `area` top, one
// per label, each label centred in its cell on `paper`.
void digit_strip(Canvas& c, Rect area, double cell_height, const std::vector<std::string>& labels,
                 const Font& font, Colour ink, Colour paper);

// ---------------------------------------------------------------- bitmaps

// A palettised picture: index 0 is always pure black and is used by exactly
// the pure-black pixels; every other colour maps to entries 1..255, none of
// which is pure black.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<Rgb> palette;           // at most 256 entries, palette[0] == kBlack
  std::vector<std::uint8_t> indices;  // width * height, rows top to bottom
};

// Reduces a canvas to at most 256 colours (exact when it holds at most 255
// colours besides pure black; otherwise median cut refined by k-means).
// Deterministic.
IndexedImage quantise(const Canvas& c);

// Complete BMP files (file header, info header, palette, bottom-up rows).
std::vector<std::uint8_t> encode_bmp8(const IndexedImage& image);
std::vector<std::uint8_t> encode_bmp24(const Canvas& c);

// ---------------------------------------------------------------- registry

// Where an artwork function saves its files; throws std::runtime_error when
// a file cannot be written.
class Output {
 public:
  explicit Output(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void save_8bit(const Canvas& c, const std::string& file_name) const;
  void save_24bit(const Canvas& c, const std::string& file_name) const;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

using ArtworkFunction = void (*)(const Output&);

// Registers an artwork function under a name at static initialisation.
struct Registration {
  Registration(const char* name, ArtworkFunction function);
};

// nullptr when no artwork has that name.
ArtworkFunction find_artwork(std::string_view name);
std::vector<std::string> artwork_names();

// ---------------------------------------------------------------- pointers

// A pointer's bitmap as its gauge's geometry names it: a canvas of its size
// and the centre of the hub pixel the host places on the pivot.
inline Canvas pointer_canvas(const geometry::Pointer& p) { return Canvas(p.width, p.height); }
constexpr Point hub_of(const geometry::Pointer& p) { return pixel_centre(p.hub_x, p.hub_y); }

// A round boss drawn over a pointer's hub.
struct Boss {
  double radius;
  Shade shade;
};
// Saves a pointer: `shape` drawn from the hub, then the bosses over the hub
// in order.
void save_pointer(const Output& out, const geometry::Pointer& p, const NeedleShape& shape,
                  std::initializer_list<Boss> bosses, const std::string& file_name);

}  // namespace art

#define ART_REGISTER(name)                                                   \
  static void art_draw_##name(const art::Output& out);                       \
  static const art::Registration art_registration_##name{#name, art_draw_##name}; \
  static void art_draw_##name([[maybe_unused]] const art::Output& out)
