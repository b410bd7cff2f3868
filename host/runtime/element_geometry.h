// Where needles, moving-image strips and sprite textures land on the
// background: pure functions of an element's values.
#pragma once
#include "host/runtime/element_state.h"

namespace gh {

// Needle bitmap -> background: the bitmap's pivot goes to pivot_bg and the
// bitmap turns clockwise (y down) by `degrees` about it.
Affine needle_transform(PointD pivot_bg, PointD pivot_bitmap, double degrees);

// Sprite texture -> background. The texture's middle is magnified by
// (scale_x, scale_y), moved by `shift` along the texture's own axes (in
// background pixels, i.e. after magnification), and the whole is turned
// counterclockwise by ccw_degrees about turning_point, where the unshifted
// texture middle lies.
Affine sprite_transform(PointD texture_middle, double scale_x, double scale_y,
                        PointD shift, double ccw_degrees, PointD turning_point);

// Strip offset along one axis of a moving image: the value limited to
// [min, max] and mapped linearly onto 0 .. strip_len - window_len; an axis
// whose minimum equals its maximum (or is not finite) does not move.
double moving_image_offset(double value, double min, double max,
                           int strip_len, int window_len);

}  // namespace gh
