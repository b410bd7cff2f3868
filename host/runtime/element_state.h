// What the host draws for one element after a plot, in background pixels.
//
// element_list_plot captures one ElementState per element of the tree, in
// drawing order (parent first, bottom-most first). The renderer draws them
// in that order and needs nothing else from the module but the bitmaps
// (GaugeInstance::image). Coordinates are pixels of the gauge background,
// origin top left, y downward.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace gh {

enum class ElementKind {
  static_image,
  needle,
  string,
  slider,
  icon,
  moving_image,
  sprite,
};

const char* element_kind_name(ElementKind kind);

struct PointD {
  double x = 0, y = 0;
  bool operator==(const PointD&) const = default;
};

// A 2-D affine map in the same convention as cairo_matrix_t:
// x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct Affine {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  PointD apply(PointD p) const {
    return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0};
  }
  bool operator==(const Affine&) const = default;
};

// Static element, icon and slider: one picture drawn unturned with its
// top-left corner at `top_left`. picture = 0 means nothing is drawn (an
// icon index with no picture).
struct PlacedState {
  uint32_t picture = 0;
  PointD top_left;
  bool operator==(const PlacedState&) const = default;
};

// Needle: the bitmap `picture` turned by angle_degrees (clockwise on the
// screen, 0 = pointing right, -90 = up) about its pivot; the bitmap's
// pivot_in_bitmap lands on pivot_on_background.
struct NeedleState {
  uint32_t picture = 0;
  double angle_degrees = 0;
  PointD pivot_on_background;
  PointD pivot_in_bitmap;
  // Bitmap pixel -> background pixel (translate, rotate, translate).
  Affine bitmap_to_background;
  bool operator==(const NeedleState&) const = default;
};

// Text in a box. text holds at most char_count characters (what the
// callback wrote, cut at char_count and at the first zero byte).
struct StringState {
  std::string text;
  PointD box_top_left;
  int box_width = 0, box_height = 0;
  uint32_t foreground_colour = 0;  // 0x00BBGGRR as in the record
  uint32_t background_colour = 0;
  uint32_t highlight_colour = 0;
  std::string font_face;
  int font_weight = 400;
  int font_charset = 0;
  uint32_t text_format = 0;  // DrawText bits: 0x1 centre, 0x4 vcentre, 0x20 single line
  int char_count = 0;
  bool operator==(const StringState&) const = default;
};

// Moving image: the window picture (resource_id + 3) at window_top_left;
// the strip (resource_id) is drawn with its top-left at
// window_top_left - strip_offset and shows only where the window picture
// is non-black. Offsets are >= 0 and never pass (strip - window) length.
struct MovingImageState {
  uint32_t strip = 0, window = 0;
  PointD window_top_left;
  int window_width = 0, window_height = 0;
  PointD strip_offset;
  bool operator==(const MovingImageState&) const = default;
};

// Sprite: the texture mapped onto the background by texture_to_background
// (scale, shift in texture axes, counterclockwise turn about turning_point),
// seen only where the mask picture at mask_top_left is non-black.
struct SpriteState {
  uint32_t texture = 0, mask = 0;
  PointD mask_top_left;
  PointD turning_point;       // image_offset, on the background
  PointD shift;               // x*x_scale, y*y_scale, texture pixels
  double rotation_ccw_degrees = 0;
  double texture_scale_x = 1, texture_scale_y = 1;
  PointD texture_centre;      // as in the record; reported, see README
  Affine texture_to_background;
  bool operator==(const SpriteState&) const = default;
};

using ElementDetail = std::variant<PlacedState, NeedleState, StringState,
                                   MovingImageState, SpriteState>;

// Two states are equal when they draw the same picture (every field the
// same), which is how a kept picture knows it is still right.
struct ElementState {
  ElementKind kind = ElementKind::static_image;
  uint32_t address = 0;      // the element record in emulated memory
  uint32_t resource_id = 0;  // as in the record
  uint32_t draw_flags = 0;   // as read at plot time
  int depth = 0;             // 0 = root
  bool hidden = false;       // draw flag 0x40000000 or failure action 2
  bool black_transparent = false;  // draw flag 0x1: drop pure black pixels
  bool failed = false;       // failure action 3 active: draw with a tint
  ElementDetail detail;
  bool operator==(const ElementState&) const = default;
};

}  // namespace gh
