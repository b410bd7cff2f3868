/*
 * Caches a module's pictures as surfaces. Unscaled pictures and window layers are keyed by id.
 * Resampled copies are grouped per scale and also keyed by origin, and each is built from the
 * unscaled one. Turned and text surfaces are kept in OldestFirst stores.
 */
#include "host/render/picture_surfaces.h"

#include <cmath>

namespace gh::render {

bool PictureScale::unit() const {
  // A tolerance of 1e-9 lets a scale such as 800/800 take the unscaled path.
  return std::fabs(x - 1) < 1e-9 && std::fabs(y - 1) < 1e-9;
}

const PictureSurface* PictureSurfaces::picture(uint32_t id, bool black_transparent) {
  // try_emplace records the attempt even when there is no image, so a missing picture is looked up
  // once and then answers null from its empty surface.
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

PictureSurfaces::Scaled& PictureSurfaces::scaled(PictureScale scale) {
  for (auto& [s, kept] : scales_)
    if (s == scale) return kept;
  // At max_scales the earliest added scale is dropped with all its pictures.
  if (scales_.size() >= max_scales) scales_.erase(scales_.begin());
  scales_.emplace_back(scale, Scaled{});
  return scales_.back().second;
}

namespace {

// The fraction by which a picture's first pixel lies past a whole output
// pixel, when the bitmap's corner lies `origin` past one.
double phase_of(double origin, int crop, double scale) {
  // For example, origin 0.3, crop 5 and scale 1.5 put the first pixel at 7.8, a phase of 0.8.
  const double at = origin + crop * scale;
  return at - std::floor(at);
}

PictureSurface resample_at(const PictureSurface& source, PictureScale scale,
                           std::optional<PointD> origin) {
  if (!origin) return resample(source, scale.x, scale.y);
  return resample(source, scale.x, scale.y, phase_of(origin->x, source.x, scale.x),
                  phase_of(origin->y, source.y, scale.y));
}

}  // namespace

const PictureSurface* PictureSurfaces::picture(uint32_t id, bool black_transparent,
                                               PictureScale scale, std::optional<PointD> origin) {
  if (scale.unit()) return picture(id, black_transparent);
  auto& surfaces = scaled(scale).surfaces;
  // -1 keeps the unpositioned picture apart from positioned ones, whose origin is a pixel
  // fraction.
  const Key key{id, black_transparent, origin ? origin->x : -1, origin ? origin->y : -1};
  auto [it, made] = surfaces.try_emplace(key);
  if (made)
    if (const PictureSurface* source = picture(id, black_transparent))
      it->second = resample_at(*source, scale, origin);
  return it->second.surface ? &it->second : nullptr;
}

const WindowLayers* PictureSurfaces::window(uint32_t id, PictureScale scale,
                                            std::optional<PointD> origin) {
  if (scale.unit()) return window(id);
  auto& windows = scaled(scale).windows;
  const Key key{id, false, origin ? origin->x : -1, origin ? origin->y : -1};
  auto found = windows.find(key);
  if (found == windows.end()) {
    const WindowLayers* source = window(id);
    if (!source) return nullptr;
    found = windows
                .emplace(key, WindowLayers{
                                  .see_through = resample_at(source->see_through, scale, origin),
                                  .ornament = resample_at(source->ornament, scale, origin),
                              })
                .first;
  }
  return &found->second;
}

Surface PictureSurfaces::turned(const TurnedKey& key, const std::function<Surface()>& make) {
  // A new reference, so the caller and the store each own one.
  if (const Surface* kept = turned_.find(key)) return Surface(cairo_surface_reference(kept->get()));
  Surface made = make();
  if (!made) return made;
  // Kept the second time it is seen.
  if (!sighted_.add(key, true)) turned_.add(key, Surface(cairo_surface_reference(made.get())));
  return made;
}

Surface PictureSurfaces::text(const TextKey& key, const std::function<Surface()>& make) {
  if (const Surface* kept = texts_.find(key)) return Surface(cairo_surface_reference(kept->get()));
  Surface made = make();
  if (!made) return made;
  const size_t pixels = size_t(cairo_image_surface_get_width(made.get())) *
                        size_t(cairo_image_surface_get_height(made.get()));
  // A box over the pixel bound is returned but never kept, so it cannot push out every other box.
  if (pixels <= max_text_pixels)
    texts_.add(key, Surface(cairo_surface_reference(made.get())), pixels);
  return made;
}

void PictureSurfaces::trim() {
  for (auto& [scale, kept] : scales_) {
    // A map over the bound is cleared whole.
    if (kept.surfaces.size() > max_pictures_per_scale) kept.surfaces.clear();
    if (kept.windows.size() > max_pictures_per_scale) kept.windows.clear();
  }
}

}  // namespace gh::render
