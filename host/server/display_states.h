// What cockpit displays draw: each gauge's element states as a browser
// draws them, and the messages that carry them.
//
// The geometry is the host's: every element is encoded once, when it
// changes, as the browser applies it — a picture (by layer, see
// render::PictureLayer) under a matrix from bitmap pixels to background
// pixels, a strip or texture seen through a window's mask with its
// ornament over it, or a text box with its fitted font size and anchor
// (render::place_text). The browser only sets transforms and draws.
//
// A display's stream sends the scene (layout, windows, gauges, fonts) when
// it starts or the scene changes, then per host frame the elements that
// changed since the last frame it was sent. A display remembers two
// numbers here, so a slow one gets the latest states, never a backlog.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace gh::server {

// The version of the messages below; a display that reads another reloads.
inline constexpr int display_protocol = 1;

// What one display has been sent.
struct DisplayView {
  uint64_t scene = 0;  // the scene serial it has (0: none yet)
  uint64_t frame = 0;  // the last frame whose states it has
};

struct DisplayFont {
  std::string family, file;
  int weight = 400;
};

class DisplayStates {
 public:
  DisplayStates();

  // A new panel: a new generation (picture URLs of the last one no longer
  // answer) and a new scene.
  void forget();
  // After a host frame: the states of the gauges that changed, encoded.
  // `stopped`: which gauges stopped (they are shown as the host drew them).
  // `click_scale`: panel design units -> the pixels /api/click takes.
  void observe(const Panel& panel, const std::vector<bool>& stopped, double click_scale);

  // Frames observed so far (read without the lock, to skip a poll).
  uint64_t frame() const { return frame_; }
  uint64_t generation() const { return generation_; }

  // The next message for `view` (updated), as Server-Sent Events: the scene
  // and every state when the view has another scene, else the states that
  // changed since its frame; empty when there is no new frame.
  std::string message(DisplayView& view);

  // States are encoded only while displays ask for them: after this long
  // without a message asked for, frames stop encoding, and the next display
  // starts from a new scene.
  static constexpr double idle_seconds = 5;

  // A font file the scene names; null past the end.
  const DisplayFont* font(size_t index) const {
    return index < fonts_.size() ? &fonts_[index] : nullptr;
  }

  // At most this many fonts are served (faces past it draw with the first).
  static constexpr size_t max_fonts = 32;

 private:
  struct Kept {
    ElementState state;
    std::string encoded;
    uint64_t changed_at = 0;
  };
  struct Gauge {
    uint64_t revision = ~uint64_t(0);
    bool stopped = false;
    std::vector<Kept> elements;
  };
  std::string encode(const ElementState& e, const GaugeInstance& gauge);
  size_t font_index(const std::string& family, int weight);
  void make_scene(const Panel& panel, double click_scale);

  uint64_t generation_ = 0;
  std::atomic<uint64_t> frame_{0};
  uint64_t scene_serial_ = 0;
  double click_scale_ = 0;
  bool scene_stale_ = true;
  std::string scene_;  // the scene message, made once per serial
  std::vector<Gauge> gauges_;
  std::vector<DisplayFont> fonts_;
  std::atomic<int64_t> asked_at_{0};  // steady clock, ns: the last message asked for
};

}  // namespace gh::server
