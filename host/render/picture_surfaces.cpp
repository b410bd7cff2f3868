#include "picture_surfaces.h"

namespace gh::render {

const PictureSurface* PictureSurfaces::picture(uint32_t id, bool black_transparent) {
  auto [it, made] = surfaces_.try_emplace({id, black_transparent});
  if (made)
    if (const Image* source = image(id)) it->second = image_to_surface(*source, black_transparent);
  return it->second.surface ? &it->second : nullptr;
}

const WindowLayers* PictureSurfaces::window(uint32_t id) {
  auto found = windows_.find(id);
  if (found == windows_.end()) {
    const Image* source = image(id);
    if (!source) return nullptr;
    found = windows_.emplace(id, split_window(*source)).first;
  }
  return &found->second;
}

}  // namespace gh::render
