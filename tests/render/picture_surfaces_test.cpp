// Kept picture surfaces: each picture is converted once, holds only the part
// that shows, and draws exactly what the whole bitmap would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "host/render/element_painter.h"
#include "host/render/gauge_canvas.h"
#include "host/render/gauge_picture.h"
#include "tests/render/pixels.h"

namespace gh::render {
namespace {

using namespace testing;

constexpr uint32_t blue_rgb = 0x0000FF, white = 0xFFFFFF, see_through = 0x010101;
constexpr int size = 120;

// Largest channel difference between two pictures of the same size.
int largest_difference(cairo_surface_t* a, cairo_surface_t* b) {
  int most = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint32_t p = pixel(a, x, y), q = pixel(b, x, y);
      for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return most;
}

// How many pixels of the top-left `width` x `height` differ between two
// pictures.
int differing_pixels(cairo_surface_t* a, cairo_surface_t* b, int width, int height) {
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) differing += pixel(a, x, y) != pixel(b, x, y);
  return differing;
}

// `image` with `border` pixels of `rgb` added on every side.
Image padded(const Image& image, int border, uint32_t rgb) {
  Image out = solid_image(image.width + 2 * border, image.height + 2 * border, rgb);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) set_pixel(out, x + border, y + border, image.at(x, y));
  return out;
}

Surface draw(const PictureSet& pictures, const std::vector<ElementState>& elements) {
  return draw_gauge({.width = size, .height = size, .elements = &elements,
                     .pictures = pictures.lookup(), .mouse_areas = {}},
                    {});
}

ElementState canvas() {
  return {.kind = ElementKind::static_image, .detail = PlacedState{.picture = 1, .top_left = {}}};
}

TEST(PictureSurfaces, TransparentMarginsChangeNoPixel) {
  // A bar needle at odd angles, and a moving image whose window shows the
  // strip through a small corner: drawn from bare bitmaps and from the same
  // bitmaps inside wide transparent margins (placed so the bitmaps land on
  // the same pixels), the pictures are the same.
  Image bar = solid_image(40, 5, 0x000000);
  for (int y = 1; y <= 3; ++y)
    for (int x = 0; x < 40; ++x) set_pixel(bar, x, y, white);
  Image window = solid_image(30, 30, 0x000000);
  for (int y = 2; y < 12; ++y)
    for (int x = 3; x < 15; ++x) set_pixel(window, x, y, see_through);
  set_pixel(window, 20, 20, 0xFF0000);  // an ornament pixel
  Image strip = solid_image(30, 90, 0x00FF00);
  for (int y = 0; y < 90; y += 6) set_pixel(strip, 5, y, white);

  constexpr int margin = 25;
  for (double degrees : {23.7, -141.3, 90.0}) {
    SCOPED_TRACE(degrees);
    std::vector<Surface> pictures;
    for (int border : {0, margin}) {
      PictureSet set;
      set.images[1] = solid_image(size, size, blue_rgb);
      set.images[2] = padded(bar, border, 0x000000);
      set.images[3] = padded(strip, border, 0x00FF00);
      set.images[6] = padded(window, border, 0x000000);
      const PointD pivot{60, 60}, pivot_in_bitmap{double(border), 2.0 + border};
      const PointD window_at{70.0 - border, 10.0 - border};
      std::vector<ElementState> elements{
          canvas(),
          {.kind = ElementKind::needle, .black_transparent = true,
           .detail = NeedleState{.picture = 2, .angle_degrees = degrees,
                                 .pivot_on_background = pivot,
                                 .pivot_in_bitmap = pivot_in_bitmap,
                                 .bitmap_to_background = needle_map(pivot, pivot_in_bitmap, degrees)}},
          {.kind = ElementKind::moving_image,
           .detail = MovingImageState{.strip = 3, .window = 6, .window_top_left = window_at,
                                      .window_width = 30 + 2 * border,
                                      .window_height = 30 + 2 * border,
                                      .strip_offset = {0, 17}}}};
      pictures.push_back(draw(set, elements));
    }
    EXPECT_LE(largest_difference(pictures[0].get(), pictures[1].get()), 1);
  }
}

TEST(PictureSurfaces, ConvertsEachPictureOnceAndKeepsNothingForBlack) {
  PictureSet set;
  set.images[1] = solid_image(size, size, blue_rgb);
  set.images[2] = solid_image(20, 20, 0x000000);
  int lookups = 0;
  PictureSurfaces surfaces([&](uint32_t id) {
    ++lookups;
    return set.lookup()(id);
  });
  std::vector<ElementState> elements{
      canvas(), canvas(),
      {.kind = ElementKind::static_image, .black_transparent = true,
       .detail = PlacedState{.picture = 2, .top_left = {10, 10}}},
      {.kind = ElementKind::static_image, .black_transparent = false,
       .detail = PlacedState{.picture = 2, .top_left = {50, 50}}}};
  Surface out = make_surface(size, size);
  Context cr = make_context(out.get());
  for (int frame = 0; frame < 3; ++frame)
    for (const ElementState& e : elements) paint_element(cr.get(), e, surfaces);
  EXPECT_EQ(lookups, 3) << "the canvas once, the black square once per way of drawing it";
  EXPECT_EQ(surfaces.picture(2, true), nullptr) << "all black, drawn transparent: nothing shows";
  ASSERT_NE(surfaces.picture(2, false), nullptr);
  EXPECT_EQ(pixel(out.get(), 15, 15), blue_rgb);
  EXPECT_EQ(pixel(out.get(), 55, 55), 0x000000u);
}

// A turn seen again is drawn from the kept turned picture, which must give
// the pixels the turn itself gives: at the gauge's own size and shrunk, on
// whole and fractional boxes, for needles, turned sprites and failed
// (tinted) elements. Each case is repainted four times (turned, kept,
// copied, copied) and compared with the first.
TEST(PictureSurfaces, KeptTurnsDrawWhatTheTurnDraws) {
  Image bar = solid_image(50, 6, 0x000000);
  for (int y = 1; y <= 4; ++y)
    for (int x = 0; x < 50; ++x) set_pixel(bar, x, y, x % 7 ? white : 0xFF8000);
  Image window = solid_image(60, 60, 0x000000);
  for (int y = 5; y < 55; ++y)
    for (int x = 5; x < 55; ++x) set_pixel(window, x, y, see_through);
  set_pixel(window, 30, 30, 0xFF0000);
  Image card = solid_image(70, 70, 0x203040);
  for (int i = 0; i < 70; ++i) set_pixel(card, i, (i * 3) % 70, white);

  PictureSet set;
  set.images[1] = solid_image(size, size, blue_rgb);
  set.images[2] = bar;
  set.images[3] = card;
  set.images[4] = window;
  const PointD pivot{60, 60}, pivot_in_bitmap{3, 3};
  auto needle = [&](double degrees, bool failed) {
    return ElementState{.kind = ElementKind::needle, .black_transparent = true, .failed = failed,
                        .detail = NeedleState{.picture = 2, .angle_degrees = degrees,
                                              .pivot_on_background = pivot,
                                              .pivot_in_bitmap = pivot_in_bitmap,
                                              .bitmap_to_background =
                                                  needle_map(pivot, pivot_in_bitmap, degrees)}};
  };
  auto sprite = [&](double degrees) {
    return ElementState{.kind = ElementKind::sprite,
                        .detail = SpriteState{.texture = 3, .mask = 4, .mask_top_left = {30, 30},
                                              .rotation_ccw_degrees = degrees,
                                              .texture_to_background =
                                                  needle_map({60, 60}, {35, 35}, -degrees)}};
  };
  struct Case {
    const char* what;
    double x, y, width;  // the box on the output; the gauge is size x size
    std::vector<ElementState> elements;
  };
  const std::vector<Case> cases{
      {"needle, own size", 0, 0, size, {canvas(), needle(23.7, false)}},
      {"needle, shrunk, fractional box", 3.4, 7.8, 77.3, {canvas(), needle(-141.3, false)}},
      {"failed needle", 0, 0, size, {canvas(), needle(200.1, true)}},
      {"turned sprite, own size", 0, 0, size, {canvas(), sprite(37.0), needle(5, false)}},
      {"turned sprite, shrunk", 1.5, 0.25, 90.6, {canvas(), sprite(-12.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureSurfaces surfaces(set.lookup());
    GaugeCanvas canvas(surfaces);
    const CanvasBox box{.x = c.x, .y = c.y, .width = c.width, .height = c.width,
                        .background_width = size, .background_height = size};
    ASSERT_TRUE(canvas.show(c.elements, box));
    const int w = canvas.width(), h = canvas.height();
    auto copy = [&] {
      Surface out = make_surface(w, h);
      Context cr = make_context(out.get());
      cairo_set_source_surface(cr.get(), canvas.surface(), 0, 0);
      cairo_paint(cr.get());
      cairo_surface_flush(out.get());
      return out;
    };
    const Surface first = copy();
    for (int paint = 2; paint <= 4; ++paint) {
      SCOPED_TRACE(paint);
      ASSERT_TRUE(canvas.show(c.elements, box, true));
      const Surface again = copy();
      EXPECT_EQ(differing_pixels(first.get(), again.get(), w, h), 0);
    }
  }
}

// Text boxes and a gauge's fixed layers are kept as pixels: a kept text box
// or base must give exactly the pixels drawing them afresh gives. A table of
// gauge states is painted, one after another, on one canvas (so each state
// may find the text and base surfaces another state left) and each picture
// is compared with the same state painted on a canvas of its own, with
// nothing kept. The states differ from each other in one thing at a time
// (text, colours, face, weight, alignment, box, a fixed layer shown or
// hidden, a failed readout), at the gauge's own size and shrunk onto a
// fractional box; the table is gone through twice, the second time from
// kept surfaces only.
TEST(PictureSurfaces, KeptTextAndFixedLayersDrawWhatDrawingDraws) {
  Image frame = solid_image(size, size, 0x000000);  // black: see-through with flag 0x1
  for (int i = 10; i < size - 10; ++i) set_pixel(frame, i, 12, white), set_pixel(frame, 12, i, white);
  PictureSet set;
  set.images[1] = solid_image(size, size, blue_rgb);
  set.images[2] = frame;
  auto text = [](std::string shown) {
    return StringState{.text = std::move(shown), .box_top_left = {20, 30}, .box_width = 70,
                       .box_height = 24, .foreground_colour = 0x00FFFFFF,
                       .background_colour = 0x00000080, .font_face = "Courier New",
                       .font_weight = 400, .text_format = 0x25, .char_count = 5};
  };
  auto gauge = [&](StringState readout, bool frame_hidden = false, bool failed = false) {
    return std::vector<ElementState>{
        canvas(),
        {.kind = ElementKind::static_image, .hidden = frame_hidden, .black_transparent = true,
         .detail = PlacedState{.picture = 2, .top_left = {}}},
        {.kind = ElementKind::string, .failed = failed, .detail = std::move(readout)},
        {.kind = ElementKind::needle, .black_transparent = true,
         .detail = NeedleState{.picture = 2, .angle_degrees = 31,
                               .pivot_on_background = {60, 60}, .pivot_in_bitmap = {12, 12},
                               .bitmap_to_background = needle_map({60, 60}, {12, 12}, 31)}}};
  };
  auto changed = [&](auto change) {
    StringState s = text("123.4");
    change(s);
    return s;
  };
  const std::vector<std::pair<const char*, std::vector<ElementState>>> states{
      {"readout", gauge(text("123.4"))},
      {"other text", gauge(text("88.05"))},
      {"text past char_count ignored", gauge(text("123.4567"))},
      {"Latin-1 text", gauge(text("\xB0" "12\xE9"))},
      {"foreground", gauge(changed([](StringState& s) { s.foreground_colour = 0x0000FF00; }))},
      {"background", gauge(changed([](StringState& s) { s.background_colour = 0x00404040; }))},
      {"face", gauge(changed([](StringState& s) { s.font_face = "Arial"; }))},
      {"weight", gauge(changed([](StringState& s) { s.font_weight = 700; }))},
      {"right, bottom", gauge(changed([](StringState& s) { s.text_format = 0x2A; }))},
      {"char_count", gauge(changed([](StringState& s) { s.char_count = 8; }))},
      {"box moved by a fraction", gauge(changed([](StringState& s) { s.box_top_left = {20.5, 30.25}; }))},
      {"box size", gauge(changed([](StringState& s) { s.box_width = 90; }))},
      {"box past the gauge's edge", gauge(changed([](StringState& s) { s.box_top_left = {80, 100}; }))},
      {"fixed layer hidden", gauge(text("123.4"), true)},
      {"failed readout", gauge(text("123.4"), false, true)},
  };
  const std::vector<CanvasBox> boxes{
      {.x = 0, .y = 0, .width = size, .height = size, .background_width = size,
       .background_height = size},
      {.x = 3.4, .y = 7.8, .width = 77.3, .height = 77.3, .background_width = size,
       .background_height = size},
  };
  auto copy_of = [](const GaugeCanvas& c) {
    Surface out = make_surface(c.width(), c.height());
    Context cr = make_context(out.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), c.surface(), 0, 0);
    cairo_paint(cr.get());
    cairo_surface_flush(out.get());
    return out;
  };
  for (const CanvasBox& box : boxes) {
    SCOPED_TRACE(box.width);
    PictureSurfaces kept(set.lookup());
    GaugeCanvas reused(kept, Backdrop{0.16, 0.17, 0.18});
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      for (const auto& [what, elements] : states) {
        SCOPED_TRACE(what);
        PictureSurfaces fresh_pictures(set.lookup());
        GaugeCanvas fresh(fresh_pictures, Backdrop{0.16, 0.17, 0.18});
        ASSERT_TRUE(fresh.show(elements, box));
        // Twice: the second paint of a state starts from a kept base.
        ASSERT_TRUE(reused.show(elements, box, true));
        ASSERT_TRUE(reused.show(elements, box, true));
        const Surface want = copy_of(fresh), got = copy_of(reused);
        EXPECT_EQ(differing_pixels(want.get(), got.get(), fresh.width(), fresh.height()), 0);
      }
    }
  }
}

// A canvas composes kept text boxes and turns lying within its clip's whole
// pixels onto its pixels itself, and lets Cairo compose the rest: its
// picture must be, pixel for pixel, what painting every element through
// Cairo on a context clipped to the box gives. Needles and text inside the
// box, over its edge, failed (tinted), a turned sprite, on boxes of whole
// and fractional pixels, at the gauge's own size and shrunk, with and
// without a backdrop. A repaint from the kept base copies back only where
// the paint before drew: a picture placed over the needle moves between
// states.
TEST(GaugeCanvas, ComposingKeptBoxesItselfDrawsWhatCairoDraws) {
  PictureSet set;
  set.images[1] = solid_image(size, size, blue_rgb);
  Image bar = solid_image(50, 6, 0x000000);
  for (int y = 1; y <= 4; ++y)
    for (int x = 0; x < 50; ++x) set_pixel(bar, x, y, x % 5 ? white : 0xFF8000);
  set.images[2] = bar;
  Image window = solid_image(60, 60, 0x000000);
  for (int y = 5; y < 55; ++y)
    for (int x = 5; x < 55; ++x) set_pixel(window, x, y, see_through);
  set.images[3] = solid_image(70, 70, 0x203040);
  set.images[4] = window;
  auto needle = [](PointD pivot, double degrees, bool failed = false) {
    return ElementState{.kind = ElementKind::needle, .black_transparent = true, .failed = failed,
                        .detail = NeedleState{.picture = 2, .angle_degrees = degrees,
                                              .pivot_on_background = pivot,
                                              .pivot_in_bitmap = {3, 3},
                                              .bitmap_to_background =
                                                  needle_map(pivot, {3, 3}, degrees)}};
  };
  auto text = [](PointD at, std::string shown, bool failed = false) {
    return ElementState{.kind = ElementKind::string, .failed = failed,
                        .detail = StringState{.text = std::move(shown), .box_top_left = at,
                                              .box_width = 60, .box_height = 20,
                                              .foreground_colour = 0x00FFFFFF,
                                              .background_colour = 0x00000080,
                                              .font_face = "Courier New", .text_format = 0x25,
                                              .char_count = 5}};
  };
  const ElementState sprite{.kind = ElementKind::sprite,
                            .detail = SpriteState{.texture = 3, .mask = 4, .mask_top_left = {30, 30},
                                                  .rotation_ccw_degrees = 17,
                                                  .texture_to_background =
                                                      needle_map({60, 60}, {35, 35}, -17)}};
  Image cap = solid_image(16, 16, 0xC0A000);
  set_pixel(cap, 0, 0, 0x000000);
  set.images[5] = cap;
  auto placed = [](PointD at) {
    return ElementState{.kind = ElementKind::static_image, .black_transparent = true,
                        .detail = PlacedState{.picture = 5, .top_left = at}};
  };
  // In this order on one canvas: each state also starts from what the one
  // before left.
  const std::vector<std::pair<const char*, std::vector<ElementState>>> states{
      {"needle and text inside", {canvas(), needle({60, 60}, 23.7), text({20, 80}, "12.5")}},
      {"a picture over a needle", {canvas(), needle({60, 60}, 23.7), placed({52.5, 51.25})}},
      {"the picture moved", {canvas(), needle({60, 60}, 60), placed({90, 8})}},
      {"the picture over the edge", {canvas(), needle({60, 60}, 60), placed({110.5, 111})}},
      {"needle and text over the edge",
       {canvas(), needle({100, 100}, -30), text({80, 110}, "88.05"), needle({5, 60}, 181)}},
      {"failed needle and text", {canvas(), needle({60, 60}, 200.1, true), text({20, 30}, "7", true)}},
      {"turned sprite under a needle", {canvas(), sprite, needle({60, 60}, 95)}},
  };
  const std::vector<CanvasBox> boxes{
      {.x = 0, .y = 0, .width = size, .height = size, .background_width = size,
       .background_height = size},
      {.x = 3.4, .y = 7.8, .width = 77.3, .height = 77.3, .background_width = size,
       .background_height = size},
      {.x = 0.5, .y = 0.5, .width = 150.25, .height = 150.25, .background_width = size,
       .background_height = size},
  };
  for (const std::optional<Backdrop> backdrop : {std::optional(Backdrop{0.16, 0.17, 0.18}),
                                                 std::optional<Backdrop>()})
    for (const CanvasBox& box : boxes) {
      PictureSurfaces pictures(set.lookup());
      GaugeCanvas canvas_(pictures, backdrop);
      for (const auto& [what, elements] : states) {
        SCOPED_TRACE(::testing::Message() << what << ", box " << box.x << " " << box.width
                                        << (backdrop ? ", backdrop" : ""));
        PictureSurfaces drawn_pictures(set.lookup());
        // Three paints: the kept surfaces and base are used from the second on.
        for (int paint = 1; paint <= 3; ++paint) ASSERT_TRUE(canvas_.show(elements, box, true));
        const int w = canvas_.width(), h = canvas_.height();
        Surface want = make_surface(w, h);
        Context cr = make_context(want.get());
        if (backdrop) {
          cairo_set_source_rgb(cr.get(), backdrop->red, backdrop->green, backdrop->blue);
          cairo_paint(cr.get());
        }
        cairo_translate(cr.get(), -canvas_.left(), -canvas_.top());
        cairo_rectangle(cr.get(), box.x, box.y, box.width, box.height);
        cairo_clip(cr.get());
        cairo_translate(cr.get(), box.x, box.y);
        cairo_scale(cr.get(), box.width / size, box.height / size);
        for (const ElementState& e : elements) paint_element(cr.get(), e, drawn_pictures);
        cairo_surface_flush(want.get());
        cairo_surface_flush(canvas_.surface());
        EXPECT_EQ(differing_pixels(want.get(), canvas_.surface(), w, h), 0);
      }
    }
}

// A canvas kept in its home's pixels (an output no other gauge touches)
// leaves there, after every repaint, exactly what a canvas of its own
// composed onto the same output leaves, and changes no pixel outside its
// rectangle.
TEST(GaugeCanvas, KeptInItsHomeDrawsWhatComposingDraws) {
  PictureSet set;
  set.images[1] = solid_image(size, size, blue_rgb);
  Image bar = solid_image(50, 6, 0x000000);
  for (int y = 1; y <= 4; ++y)
    for (int x = 0; x < 50; ++x) set_pixel(bar, x, y, white);
  set.images[2] = bar;
  auto gauge = [&](double degrees, std::string shown) {
    return std::vector<ElementState>{
        canvas(),
        {.kind = ElementKind::needle, .black_transparent = true,
         .detail = NeedleState{.picture = 2, .angle_degrees = degrees,
                               .pivot_on_background = {60, 60}, .pivot_in_bitmap = {3, 3},
                               .bitmap_to_background = needle_map({60, 60}, {3, 3}, degrees)}},
        {.kind = ElementKind::string,
         .detail = StringState{.text = std::move(shown), .box_top_left = {20, 80},
                               .box_width = 60, .box_height = 20,
                               .foreground_colour = 0x00FFFFFF, .background_colour = 0,
                               .font_face = "Courier New", .text_format = 0x25,
                               .char_count = 4}}};
  };
  constexpr Backdrop board{0.16, 0.17, 0.18};
  constexpr int output = 200;
  auto board_surface = [&] {
    Surface out = make_surface(output, output);
    Context cr = make_context(out.get());
    cairo_set_source_rgb(cr.get(), board.red, board.green, board.blue);
    cairo_paint(cr.get());
    return out;
  };
  for (const CanvasBox& box : {
           CanvasBox{.x = 40, .y = 30, .width = size, .height = size, .background_width = size,
                     .background_height = size},
           CanvasBox{.x = 13.4, .y = 57.8, .width = 77.3, .height = 77.3,
                     .background_width = size, .background_height = size}}) {
    SCOPED_TRACE(box.x);
    PictureSurfaces pictures(set.lookup());
    const Surface home = board_surface(), composed = board_surface();
    GaugeCanvas in_home(pictures, board, home.get()), own(pictures, board);
    for (const auto& elements : {gauge(30, "12.5"), gauge(30, "12.5"), gauge(-75, "7.25"),
                                 gauge(30, "12.5")}) {
      ASSERT_TRUE(in_home.show(elements, box, true));
      ASSERT_TRUE(own.show(elements, box, true));
      EXPECT_TRUE(in_home.in_place());
      EXPECT_FALSE(own.in_place());
      Context cr = make_context(composed.get());
      own.compose(cr.get());
      in_home.compose(cr.get());  // nothing: its picture is in `home`
      EXPECT_EQ(differing_pixels(home.get(), composed.get(), output, output), 0);
    }
  }
}

}  // namespace
}  // namespace gh::render
