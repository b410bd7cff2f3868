// Renderer tests on synthetic element states and pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/render/gauge_picture.h"
#include "tests/render/pixels.h"
#include "host/render/png_writer.h"

namespace gh::render {
namespace {

using namespace testing;

constexpr uint32_t white = 0xFFFFFF, red_rgb = 0xFF0000, green_rgb = 0x00FF00,
                   blue_rgb = 0x0000FF, yellow = 0xFFFF00;
constexpr uint32_t canvas_id = 1;
constexpr int canvas_size = 100;

// A scene whose bottom element is an opaque blue canvas, then `top`.
struct Scene {
  PictureSet pictures;
  std::vector<ElementState> elements;

  Scene() {
    pictures.images[canvas_id] = solid_image(canvas_size, canvas_size, blue_rgb);
    elements.push_back({.kind = ElementKind::static_image,
                        .detail = PlacedState{.picture = canvas_id, .top_left = {}}});
  }
  Surface draw(int width = 0) {
    return draw_gauge({.width = canvas_size, .height = canvas_size,
                       .elements = &elements, .pictures = pictures.lookup(),
                       .mouse_areas = {}},
                      {.width = width, .mouse_overlay = false});
  }
};

// The bar is 40 pixels long and its pivot sits on the left end, so a correct turn puts light
// pixels out to radius 40 along the angle and leaves the background showing behind the pivot and
// beyond the tip.
TEST(NeedlePainting, TipLandsWhereTheAngleTurnsIt) {
  // A white bar, 40 pixels long and 3 thick, whose pivot is the middle of
  // its left end; black elsewhere.
  for (double degrees : {0.0, 90.0, -90.0, 180.0, 30.0, -135.0}) {
    Scene scene;
    // Rows 0 and 4 stay pure black and vanish under black_transparent, leaving the white rows 1 to
    // 3 centred on bitmap row 2, the pivot's y.
    Image bar = solid_image(40, 5, 0x000000);
    for (int y = 1; y <= 3; ++y)
      for (int x = 0; x < 40; ++x) set_pixel(bar, x, y, white);
    scene.pictures.images[2] = bar;
    const PointD pivot{50, 50}, pivot_in_bitmap{0, 2};
    scene.elements.push_back(
        {.kind = ElementKind::needle, .black_transparent = true,
         .detail = NeedleState{.picture = 2, .angle_degrees = degrees,
                               .pivot_on_background = pivot,
                               .pivot_in_bitmap = pivot_in_bitmap,
                               .bitmap_to_background = needle_map(pivot, pivot_in_bitmap, degrees)}});
    Surface out = scene.draw();
    // Degrees to radians. Positive angles turn clockwise on screen because y grows downwards.
    const double a = degrees * M_PI / 180.0;
    // Pixel centres along the turned bar (clockwise on screen, y down).
    auto along = [&](double r) {
      // The half-pixel shift stays within the bar's 3-pixel thickness and keeps each sample inside
      // the bar at every tested angle. At 0 degrees, r = 36 samples pixel (86, 50).
      return pixel(out.get(), int(std::floor(pivot.x + 0.5 + r * std::cos(a))),
                   int(std::floor(pivot.y + 0.5 + r * std::sin(a))));
    };
    SCOPED_TRACE(degrees);
    // Only "lighter than 150" is required, since edge smoothing can blend the white bar with the
    // blue canvas.
    EXPECT_GT(red(along(36)), 150) << "the tip end is drawn light";
    EXPECT_GT(red(along(20)), 150);
    // The bar starts at the pivot, so 20 pixels the other way must still be the canvas.
    EXPECT_EQ(along(-20), blue_rgb) << "nothing behind the pivot";
    // Radius 46 is 6 pixels beyond the 40-pixel bar.
    EXPECT_EQ(along(46), blue_rgb) << "nothing past the tip";
  }
}

// Runs once with the flag on and once with it off. Only the pure black corner pixel's result may
// differ between the two runs.
TEST(BlackTransparency, FlagDropsOnlyPureBlack) {
  for (bool transparent : {true, false}) {
    Scene scene;
    Image picture = solid_image(10, 10, 0x000000);
    set_pixel(picture, 5, 5, red_rgb);
    set_pixel(picture, 6, 5, 0x010101);  // near black is a colour, not a hole
    scene.pictures.images[2] = picture;
    scene.elements.push_back({.kind = ElementKind::static_image,
                              .black_transparent = transparent,
                              .detail = PlacedState{.picture = 2, .top_left = {20, 30}}});
    Surface out = scene.draw();
    SCOPED_TRACE(transparent);
    // The picture is placed at (20, 30), so its bitmap pixel (5, 5) lands on output pixel (25,
    // 35).
    EXPECT_EQ(pixel(out.get(), 25, 35), red_rgb);
    EXPECT_EQ(pixel(out.get(), 26, 35), 0x010101u);
    // (20, 30) is the picture's pure black corner. With the flag set it shows the blue canvas;
    // without it, it shows black (0).
    EXPECT_EQ(pixel(out.get(), 20, 30), transparent ? blue_rgb : 0u);
  }
}

// All three icons would cover (5, 5): one is hidden, one names picture 99 which was never added,
// and one names picture 0.
TEST(Visibility, HiddenElementsAndMissingPicturesDrawNothing) {
  Scene scene;
  scene.pictures.images[2] = solid_image(10, 10, red_rgb);
  scene.elements.push_back({.kind = ElementKind::icon, .hidden = true,
                            .detail = PlacedState{.picture = 2, .top_left = {0, 0}}});
  scene.elements.push_back({.kind = ElementKind::icon,
                            .detail = PlacedState{.picture = 99, .top_left = {0, 0}}});
  scene.elements.push_back({.kind = ElementKind::icon,
                            .detail = PlacedState{.picture = 0, .top_left = {0, 0}}});
  Surface out = scene.draw();
  EXPECT_EQ(pixel(out.get(), 5, 5), blue_rgb);
  // Element 1 was never hidden; it stayed blank only because picture 99 is absent. Giving it
  // picture 2 shows that the lookup, not the element, kept it off the picture.
  scene.elements[1].hidden = false;
  scene.elements[1].detail = PlacedState{.picture = 2, .top_left = {0, 0}};
  out = scene.draw();
  EXPECT_EQ(pixel(out.get(), 5, 5), red_rgb) << "the same element drawn when shown";
}

// Every element kind that takes a position or map is fed each broken value, then one normal icon
// is added last.
TEST(Visibility, UnplaceableElementsDrawNothingAndSpoilNothing) {
  // Values a module can produce (NaN, overflow) must not stop the picture.
  const double nan = std::nan(""), huge = 1e300;
  Scene scene;
  scene.pictures.images[2] = solid_image(10, 10, red_rgb);
  scene.pictures.images[5] = solid_image(10, 10, 0x010101);
  // A NaN offset, a huge scale, huge opposite offsets, and a zero-scale map that collapses the
  // picture to a point.
  const Affine broken[] = {{.x0 = nan}, {.xx = huge, .yy = huge}, {.x0 = huge, .y0 = -huge},
                           {.xx = 0, .yy = 0}};
  for (const Affine& map : broken) {
    scene.elements.push_back(
        {.kind = ElementKind::needle, .detail = NeedleState{.picture = 2, .bitmap_to_background = map}});
    scene.elements.push_back(
        {.kind = ElementKind::sprite,
         .detail = SpriteState{.texture = 2, .mask = 5, .texture_to_background = map}});
    scene.elements.push_back({.kind = ElementKind::slider,
                              .detail = PlacedState{.picture = 2, .top_left = {map.x0, map.y0}}});
    scene.elements.push_back(
        {.kind = ElementKind::moving_image,
         .detail = MovingImageState{.strip = 2, .window = 5, .window_top_left = {map.x0, map.y0},
                                    .strip_offset = {map.y0, map.x0}}});
    scene.elements.push_back(
        {.kind = ElementKind::string,
         .detail = StringState{.text = "1", .box_top_left = {map.x0, map.y0}, .box_width = 10,
                               .box_height = 10, .char_count = 1}});
  }
  // Drawn after twenty broken elements: if any of them stopped painting, (85, 85) would stay blue.
  scene.elements.push_back({.kind = ElementKind::icon,
                            .detail = PlacedState{.picture = 2, .top_left = {80, 80}}});
  Surface out;
  ASSERT_NO_THROW(out = scene.draw());
  EXPECT_EQ(pixel(out.get(), 85, 85), red_rgb) << "later elements still drawn";
  // The middle of the canvas must stay blue: no broken element may smear colour across it.
  EXPECT_EQ(pixel(out.get(), 50, 50), blue_rgb);
}

TEST(SpritePainting, TextureShowsOnlyThroughNearBlackOfTheMask) {
  Scene scene;
  scene.pictures.images[2] = solid_image(20, 20, green_rgb);  // texture
  Image mask = solid_image(20, 20, 0x000000);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) set_pixel(mask, x, y, 0x010101);
  set_pixel(mask, 15, 15, yellow);  // a fixed mark drawn over everything
  set_pixel(mask, 5, 5, yellow);
  scene.pictures.images[5] = mask;
  scene.elements.push_back(
      {.kind = ElementKind::sprite, .black_transparent = true,
       .detail = SpriteState{.texture = 2, .mask = 5, .mask_top_left = {40, 40},
                             .texture_to_background = {.x0 = 40, .y0 = 40}}});
  Surface out = scene.draw();
  // Output (44, 50) is mask pixel (4, 10), in the see-through left half.
  EXPECT_EQ(pixel(out.get(), 44, 50), green_rgb) << "inside the see-through part";
  // Output (54, 50) is mask pixel (14, 10), pure black.
  EXPECT_EQ(pixel(out.get(), 54, 50), blue_rgb) << "pure black of the mask hides";
  EXPECT_EQ(pixel(out.get(), 55, 55), yellow);
  EXPECT_EQ(pixel(out.get(), 45, 45), yellow);
  // Output (35, 50) lies left of the mask, which starts at x = 40.
  EXPECT_EQ(pixel(out.get(), 35, 50), blue_rgb) << "outside the window";
}

TEST(SpritePainting, QuarterTurnCounterclockwiseBringsTheRightEdgeToTheTop) {
  // Texture: right-hand column red, rest green; a quarter turn
  // counterclockwise about its centre puts that column along the top.
  Scene scene;
  Image texture = solid_image(21, 21, green_rgb);
  for (int y = 0; y < 21; ++y) set_pixel(texture, 20, y, red_rgb);
  scene.pictures.images[2] = texture;
  scene.pictures.images[5] = solid_image(21, 21, 0x010101);
  // Counterclockwise by 90 on a y-down screen: (x, y) -> (y, -x) about the
  // centre (10.5, 10.5) of the texture placed at (40, 40).
  const Affine ccw90{.xx = 0, .yx = -1, .xy = 1, .yy = 0, .x0 = 40, .y0 = 61};
  scene.elements.push_back(
      {.kind = ElementKind::sprite,
       .detail = SpriteState{.texture = 2, .mask = 5, .mask_top_left = {40, 40},
                             .rotation_ccw_degrees = 90,
                             .texture_to_background = ccw90}});
  Surface out = scene.draw();
  EXPECT_EQ(pixel(out.get(), 50, 40), red_rgb);
  // Output (60, 50) maps back to texture (10.5, 20), which is in the green part.
  EXPECT_EQ(pixel(out.get(), 60, 50), green_rgb);
}

TEST(MovingImagePainting, WindowShowsTheStripFromItsOffset) {
  Scene scene;
  Image strip = solid_image(10, 30, 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 10; ++x) set_pixel(strip, x, y, uint32_t(8 * y) << 8 | 0x40);
  scene.pictures.images[2] = strip;
  scene.pictures.images[5] = solid_image(10, 10, 0x010101);
  scene.elements.push_back(
      {.kind = ElementKind::moving_image,
       .detail = MovingImageState{.strip = 2, .window = 5, .window_top_left = {60, 20},
                                  .window_width = 10, .window_height = 10,
                                  .strip_offset = {0, 12}}});
  Surface out = scene.draw();
  // For example, row 9 of the window must have green 8·21 = 168.
  for (int row : {0, 5, 9}) EXPECT_EQ(green(pixel(out.get(), 63, 20 + row)), 8 * (12 + row));
  // The window covers rows 20 to 29, so rows 19 and 30 must show the canvas.
  EXPECT_EQ(pixel(out.get(), 63, 19), blue_rgb) << "the strip stays inside the window";
  EXPECT_EQ(pixel(out.get(), 63, 30), blue_rgb);
}

TEST(FailurePainting, FailedElementIsTintedRed) {
  Scene scene;
  scene.pictures.images[2] = solid_image(10, 10, white);
  scene.elements.push_back({.kind = ElementKind::static_image, .failed = true,
                            .detail = PlacedState{.picture = 2, .top_left = {0, 0}}});
  Surface out = scene.draw();
  const uint32_t tinted = pixel(out.get(), 5, 5);
  // The element is white, so a red margin of more than 50 over green can only come from the tint.
  EXPECT_GT(red(tinted), green(tinted) + 50);
  EXPECT_EQ(pixel(out.get(), 50, 50), blue_rgb) << "the tint stays on the element";
}

TEST(Scaling, WidthScalesBothAxesAndKeepsTheAspect) {
  Scene scene;
  scene.pictures.images[2] = solid_image(10, 10, red_rgb);
  scene.elements.push_back({.kind = ElementKind::static_image,
                            .detail = PlacedState{.picture = 2, .top_left = {20, 60}}});
  Surface native = scene.draw();
  EXPECT_EQ(cairo_image_surface_get_width(native.get()), canvas_size);
  Surface doubled = scene.draw(2 * canvas_size);
  EXPECT_EQ(cairo_image_surface_get_width(doubled.get()), 2 * canvas_size);
  EXPECT_EQ(cairo_image_surface_get_height(doubled.get()), 2 * canvas_size);
  // At double width the picture placed at (20, 60) covers output 40 to 60 by 120 to 140. (50, 130)
  // is inside it; (30, 130) is left of it.
  EXPECT_EQ(pixel(doubled.get(), 2 * 25, 2 * 65), red_rgb);
  EXPECT_EQ(pixel(doubled.get(), 2 * 15, 2 * 65), blue_rgb);
  Surface half = scene.draw(canvas_size / 2);
  // Only the width is given, yet the height halves too: the aspect ratio follows the gauge's
  // square shape.
  EXPECT_EQ(cairo_image_surface_get_height(half.get()), canvas_size / 2);
}

TEST(Scaling, UnusableWidthsAndSizelessGaugesAreErrors) {
  Scene scene;
  // Width 0 means the gauge's own size, as Scaling shows, so the first invalid values are negative
  // widths and any width past max_output_width. A default gauge of size 0 by 0 is an error as
  // well.
  for (int width : {-1, max_output_width + 1}) EXPECT_THROW(scene.draw(width), RenderError);
  EXPECT_THROW(draw_gauge({}, {}), RenderError);
}

TEST(PngWriting, UnwritablePathIsAOneLineError) {
  Surface picture = make_surface(4, 4);
  try {
    write_png(picture.get(), "/nonexistent-dir/out.png");
    FAIL() << "no error";
  } catch (const RenderError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("/nonexistent-dir/out.png"), std::string::npos);
    // The message names the path and holds no line break.
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// A picture with every alpha and colour step, translucent or opaque, at
// `width` x `height`: what the PNG file holds read back by Cairo is the
// picture itself (pixels compared, premultiplied as Cairo keeps them).
void expect_png_round_trip(int width, int height, bool opaque) {
  SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (opaque ? " opaque" : " translucent"));
  Surface picture = make_surface(width, height);
  auto* data = cairo_image_surface_get_data(picture.get());
  const int stride = cairo_image_surface_get_stride(picture.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Alpha steps along (x + 3y) mod 256, so a 300 by 200 picture contains every alpha value.
      const uint32_t a = opaque ? 255 : uint32_t(x + 3 * y) % 256;
      // Each channel is scaled by a / 255, so it never exceeds alpha, as Cairo's premultiplied
      // ARGB32 requires.
      const auto channel = [&](uint32_t k) { return (uint32_t(x * k + y) % 256) * a / 255; };
      // One native-endian 32-bit word per pixel; rows lie `stride` bytes apart, not width·4.
      reinterpret_cast<uint32_t*>(data + size_t(y) * stride)[x] =
          a << 24 | channel(7) << 16 | channel(13) << 8 | channel(29);
    }
  // Cairo must be told about pixels written straight into its buffer before it reads them.
  cairo_surface_mark_dirty(picture.get());
  const std::string path = ::testing::TempDir() + "png_round_trip.png";
  write_png(picture.get(), path);
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(back), width);
  ASSERT_EQ(cairo_image_surface_get_height(back), height);
  // An opaque picture must come back as RGB24, so write_png stored no alpha channel for it.
  EXPECT_EQ(cairo_image_surface_get_format(back), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32);
  const auto* read = cairo_image_surface_get_data(back);
  const int read_stride = cairo_image_surface_get_stride(back);
  size_t differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t want = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
      uint32_t got = reinterpret_cast<const uint32_t*>(read + size_t(y) * read_stride)[x];
      // The top byte of RGB24 pixels is not alpha; forcing it to 0xFF lets the comparison use
      // want's alpha of 255.
      if (opaque) got |= 0xFF000000u;
      // Straight colour and back loses nothing Cairo can hold: each channel
      // comes back within one step.
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)) > 1) {
          ++differing;
          // Counts pixels, not channels: one channel off by more than one is enough.
          break;
        }
    }
  EXPECT_EQ(differing, 0u);
  cairo_surface_destroy(back);
  std::remove(path.c_str());
}

// Small pictures are compressed as Cairo's own writer does, large ones
// faster: both read back as the picture drawn, and a small one is Cairo's
// file byte for byte.
TEST(PngWriting, SmallAndLargePicturesReadBackAsDrawn) {
  expect_png_round_trip(300, 200, false);
  expect_png_round_trip(300, 200, true);
  // 2100 by 2000 is the large case that the comment above says is compressed differently.
  expect_png_round_trip(2100, 2000, false);
  expect_png_round_trip(2100, 2000, true);

  Surface picture = make_surface(64, 48);
  render::Context cr = render::make_context(picture.get());
  cairo_set_source_rgba(cr.get(), 0.2, 0.6, 0.9, 0.5);
  // An end angle of 6.3, just past 2π, closes the circle. Half alpha and smoothed edges give
  // translucent, premultiplied pixels.
  cairo_arc(cr.get(), 30, 20, 15, 0, 6.3);
  cairo_fill(cr.get());
  const std::string ours = ::testing::TempDir() + "ours.png", cairos = ::testing::TempDir() + "cairos.png";
  write_png(picture.get(), ours);
  ASSERT_EQ(cairo_surface_write_to_png(picture.get(), cairos.c_str()), CAIRO_STATUS_SUCCESS);
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file. A file that cannot be opened reads as an empty string, so both files
    // missing would also compare equal.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Byte-for-byte equality with cairo_surface_write_to_png holds only for small pictures like this
  // one.
  EXPECT_EQ(bytes(ours), bytes(cairos));
  std::remove(ours.c_str());
  std::remove(cairos.c_str());
}

}  // namespace
}  // namespace gh::render
