// A gauge's pictures as Cairo surfaces, made on first use and kept.
//
// A module's bitmaps do not change while it is loaded, so each picture is
// converted once (per way of drawing it) instead of on every paint; a panel
// redrawn many times a second would otherwise spend most of its time
// copying pixels into fresh surfaces.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "image_surface.h"

namespace gh::render {

// The module's decoded pictures by resource id; null when there is none.
using PictureLookup = std::function<const Image*(uint32_t resource_id)>;

class PictureSurfaces {
 public:
  explicit PictureSurfaces(PictureLookup pictures) : pictures_(std::move(pictures)) {}

  // The picture as image_to_surface makes it; null when the module has no
  // such picture or nothing of it shows.
  const PictureSurface* picture(uint32_t id, bool black_transparent);
  // The window picture split into its layers; null when there is none.
  const WindowLayers* window(uint32_t id);

 private:
  const Image* image(uint32_t id) const { return id ? pictures_(id) : nullptr; }

  PictureLookup pictures_;
  std::map<std::pair<uint32_t, bool>, PictureSurface> surfaces_;
  std::map<uint32_t, WindowLayers> windows_;
};

}  // namespace gh::render
