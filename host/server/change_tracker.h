// Which gauges of a panel changed since the last look, as versions a page
// can ask for.
//
// A gauge's picture changes when the panel's revision of it does (the
// panel compares each gauge's plotted element states frame to frame); its
// mouse areas and whether it stopped are fingerprinted here. Versions come
// from one counter, so a version is never reused, not even across a reload
// of the panel, where revisions start again.
#pragma once
#include <cstdint>
#include <vector>

#include "host/panel/panel.h"

namespace gh::server {

class ChangeTracker {
 public:
  // Compares the panel's gauges with the last observation; returns true if
  // any gauge's picture changed. A different number of gauges (a reload)
  // counts as every gauge changed.
  bool observe(const Panel& panel);

  // Treats the next observation as a new panel (after a reload).
  void forget() { gauges_.clear(); }

  uint64_t version(size_t gauge) const { return gauges_.at(gauge).version; }
  // Bumped whenever any gauge's mouse areas change.
  uint64_t areas_version() const { return areas_version_; }
  size_t size() const { return gauges_.size(); }

 private:
  struct Seen {
    uint64_t revision = 0, areas = 0, version = 0;
  };
  std::vector<Seen> gauges_;
  uint64_t counter_ = 0, areas_version_ = 0;
};

}  // namespace gh::server
