/*
 * Turns successive looks at a panel into versions that only grow. observe walks the panel's gauges
 * in order and compares each with its Seen entry. A gauge gets a new version from the shared
 * counter when the panel's revision of it moved. Each gauge's mouse areas and stopped flag are
 * hashed with FNV-1a, and one areas version is bumped when any gauge's hash differs.
 */
#include "host/server/change_tracker.h"

#include <cstring>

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
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// The hash follows the order of the areas, so the same areas listed in another order count as
// changed areas.
uint64_t areas_fingerprint(const GaugeInstance& gauge) {
  Hasher h;
  h.add(gauge.faulted());  // a stopped gauge's placeholder is part of the layout
  for (const MouseArea& a : gauge.mouse_areas())
    h.add(a.is_parent).add(a.x).add(a.y).add(a.width).add(a.height).add(a.cursor)
        .add(a.help_id).add(a.event_id).add(a.function);
  return h.value();
}

}  // namespace

bool ChangeTracker::observe(const Panel& panel) {
  const auto& gauges = panel.gauges();
  // When the count differs, every Seen is reset, so each gauge gets a new version and the areas
  // version is bumped.
  const bool fresh = gauges.size() != gauges_.size();
  if (fresh) gauges_.assign(gauges.size(), Seen{});
  bool changed = false, areas_changed = fresh;
  for (size_t i = 0; i < gauges.size(); ++i) {
    const GaugeInstance& g = *gauges[i].instance;
    const uint64_t revision = panel.revision(i);
    const uint64_t areas = areas_fingerprint(g);
    Seen& seen = gauges_[i];
    if (fresh || revision != seen.revision) {
      seen.revision = revision;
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
