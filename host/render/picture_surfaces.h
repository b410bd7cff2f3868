// A gauge's pictures as Cairo surfaces, made on first use and kept.
//
// A module's bitmaps do not change while it is loaded, so each picture is
// converted once (per way of drawing it) instead of on every paint; a panel
// redrawn many times a second would otherwise spend most of its time
// copying pixels into fresh surfaces.
//
// Pictures drawn at another size than the bitmap's (a panel drawn 800 px
// wide) are also kept resampled to that size: resampling a bitmap costs
// many times more per pixel than composing one, so it is done once per
// output scale, not on every paint. Each kept scale holds every picture of
// the gauge once more at that size; at most `max_scales` scales are kept
// (a panel shares one set between placements of a module at several sizes),
// the least recently made is dropped first.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "host/render/image_surface.h"
#include "host/render/oldest_first.h"
#include "host/runtime/element_state.h"

namespace gh::render {

// The module's decoded pictures by resource id; null when there is none.
using PictureLookup = std::function<const Image*(uint32_t resource_id)>;

// Output pixels per bitmap pixel, across and down.
struct PictureScale {
  double x = 1, y = 1;
  bool unit() const;
  auto operator<=>(const PictureScale&) const = default;
};

class PictureSurfaces {
 public:
  explicit PictureSurfaces(PictureLookup pictures) : pictures_(std::move(pictures)) {}

  static constexpr size_t max_scales = 8;

  // The picture as image_to_surface makes it; null when the module has no
  // such picture or nothing of it shows.
  const PictureSurface* picture(uint32_t id, bool black_transparent);
  // The window picture split into its layers; null when there is none.
  const WindowLayers* window(uint32_t id);

  // The same, resampled by `scale` (a unit scale gives the pictures above).
  // With `origin` (the fraction of an output pixel by which the bitmap's
  // corner lies past a whole pixel), the picture is resampled so that its
  // pixels land on whole output pixels and is then composed by copying
  // rather than resampled again; each position is its own picture, so this
  // suits pictures drawn where they were drawn before. Without it the
  // picture is aligned to its own corner (for pictures that turn).
  const PictureSurface* picture(uint32_t id, bool black_transparent, PictureScale scale,
                                std::optional<PointD> origin = std::nullopt);
  const WindowLayers* window(uint32_t id, PictureScale scale,
                             std::optional<PointD> origin = std::nullopt);

  // A turned picture as it lands on the output: the picture `id` (kept at
  // `scale`) mapped by `matrix` (bitmap pixel -> output pixel, exactly) and
  // resampled into the output pixels `box` (x, y, width, height) covers.
  struct TurnedKey {
    uint32_t id = 0;
    bool black_transparent = false;
    PictureScale scale;
    std::array<double, 6> matrix{};
    std::array<int, 4> box{};
    auto operator<=>(const TurnedKey&) const = default;
  };
  // The turn drawn into a surface of the box's size by `make`: a needle at
  // rest is turned the same way on every paint, so the second time a turn
  // is seen its surface is kept, and from then on drawing it is a copy of
  // whole pixels. At most `max_turned` are kept (and eight times as many
  // noted), the oldest dropped first. Returns a reference of its own.
  static constexpr size_t max_turned = 64;
  Surface turned(const TurnedKey& key, const std::function<Surface()>& make);

  // A text box as it lands on the output: what draw_text_box draws for a
  // string element with these fields (the text as shown), under `matrix`
  // (the box's user space -> output pixels, exactly), in the output pixels
  // `box` covers.
  struct TextKey {
    std::string text, font_face;
    double x = 0, y = 0;
    int width = 0, height = 0;
    uint32_t foreground = 0, background = 0, format = 0;
    int weight = 0, char_count = 0;
    std::array<double, 6> matrix{};
    std::array<int, 4> box{};
    auto operator<=>(const TextKey&) const = default;
  };
  // The text box drawn into a surface of the box's size by `make`, kept: a
  // readout that shows the same text again costs a copy instead of a text
  // layout. At most `max_texts` boxes and `max_text_pixels` pixels are kept
  // (at 4 bytes a pixel), the oldest dropped first. Returns a reference of
  // its own.
  static constexpr size_t max_texts = 256, max_text_pixels = size_t(1) << 22;
  Surface text(const TextKey& key, const std::function<Surface()>& make);

  // Drops resampled pictures past a bound (a picture sliding to ever new
  // positions makes new ones); call between paints, never while holding a
  // pointer from above.
  void trim();

 private:
  const Image* image(uint32_t id) const { return id ? pictures_(id) : nullptr; }
  // The kept pictures of one scale, made or found; drops the oldest scale
  // when there are too many.
  using Key = std::tuple<uint32_t, bool, double, double>;  // id, black, origin
  struct Scaled {
    std::map<Key, PictureSurface> surfaces;
    std::map<Key, WindowLayers> windows;
  };
  static constexpr size_t max_pictures_per_scale = 1024;
  Scaled& scaled(PictureScale scale);

  PictureLookup pictures_;
  std::map<std::pair<uint32_t, bool>, PictureSurface> surfaces_;
  std::map<uint32_t, WindowLayers> windows_;
  std::vector<std::pair<PictureScale, Scaled>> scales_;  // oldest first
  OldestFirst<TurnedKey, Surface> turned_{max_turned};
  OldestFirst<TurnedKey, bool> sighted_{8 * max_turned};
  OldestFirst<TextKey, Surface> texts_{max_texts, max_text_pixels};
};

}  // namespace gh::render
