#include "server/change_tracker.h"

#include <cstring>
#include <string>
#include <variant>

namespace gh::server {
namespace {

// FNV-1a over the bytes of each field.
class Hasher {
 public:
  template <class T>
  Hasher& add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) h_ = (h_ ^ b) * 0x100000001B3ull;
    return *this;
  }
  Hasher& add(const std::string& text) {
    add(text.size());
    for (char c : text) add(c);
    return *this;
  }
  Hasher& add(PointD p) { return add(p.x).add(p.y); }
  Hasher& add(const Affine& a) { return add(a.xx).add(a.yx).add(a.xy).add(a.yy).add(a.x0).add(a.y0); }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

struct DetailHash {
  Hasher& h;
  void operator()(const PlacedState& s) const { h.add(s.picture).add(s.top_left); }
  void operator()(const NeedleState& s) const {
    h.add(s.picture).add(s.bitmap_to_background);
  }
  void operator()(const StringState& s) const {
    h.add(s.text).add(s.box_top_left).add(s.box_width).add(s.box_height)
        .add(s.foreground_colour).add(s.background_colour).add(s.highlight_colour)
        .add(s.font_face).add(s.font_weight).add(s.text_format).add(s.char_count);
  }
  void operator()(const MovingImageState& s) const {
    h.add(s.strip).add(s.window).add(s.window_top_left).add(s.strip_offset);
  }
  void operator()(const SpriteState& s) const {
    h.add(s.texture).add(s.mask).add(s.mask_top_left).add(s.texture_to_background);
  }
};

uint64_t areas_fingerprint(const GaugeInstance& gauge) {
  Hasher h;
  h.add(gauge.faulted());  // a stopped gauge's placeholder is part of the layout
  for (const MouseArea& a : gauge.mouse_areas())
    h.add(a.is_parent).add(a.x).add(a.y).add(a.width).add(a.height).add(a.cursor)
        .add(a.help_id).add(a.event_id).add(a.function);
  return h.value();
}

}  // namespace

uint64_t picture_fingerprint(const GaugeInstance& gauge) {
  Hasher h;
  h.add(gauge.faulted());
  for (const ElementState& e : gauge.elements()) {
    h.add(int(e.kind)).add(e.hidden).add(e.failed).add(e.black_transparent).add(e.detail.index());
    std::visit(DetailHash{h}, e.detail);
  }
  return h.value();
}

bool ChangeTracker::observe(const Panel& panel) {
  const auto& gauges = panel.gauges();
  const bool fresh = gauges.size() != gauges_.size();
  if (fresh) gauges_.assign(gauges.size(), Seen{});
  bool changed = false, areas_changed = fresh;
  for (size_t i = 0; i < gauges.size(); ++i) {
    const GaugeInstance& g = *gauges[i].instance;
    const uint64_t picture = picture_fingerprint(g);
    const uint64_t areas = areas_fingerprint(g);
    Seen& seen = gauges_[i];
    if (fresh || picture != seen.picture) {
      seen.picture = picture;
      seen.version = ++counter_;
      changed = true;
    }
    if (areas != seen.areas) {
      seen.areas = areas;
      areas_changed = true;
    }
  }
  if (areas_changed) areas_version_ = ++counter_;
  return changed;
}

}  // namespace gh::server
