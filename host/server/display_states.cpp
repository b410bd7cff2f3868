/*
 * Keeps, for each gauge element, its last state, its browser encoding and the frame it last
 * changed in, and answers displays with Server-Sent Events built from them. observe runs after
 * each host frame. It re-encodes only the elements of gauges whose panel revision moved, and it
 * rebuilds the scene message when the layout, the fonts, the stopped flags or the click scale
 * changed. message runs per display: it sends the scene when the display holds another serial,
 * then every element that changed after the display's frame. While no display has asked for
 * idle_seconds, observe encodes nothing.
 */
#include "host/server/display_states.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "host/render/element_painter.h"
#include "host/render/font_files.h"
#include "host/render/image_surface.h"
#include "host/render/text_box.h"

namespace gh::server {
namespace {

using Json = nlohmann::json;
using render::PictureLayer;

// A number with at most `decimals` decimals, trailing zeros dropped: a
// needle's matrix to 1e-5 is within 0.01 pixel of a 500-pixel needle at
// any screen size a display has.
void put(std::string& out, double v, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string s = text;
  // Zeros are trimmed only after a decimal point, so 100 stays "100", while 1.50000 becomes "1.5"
  // and 2.000 becomes "2".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value rounds to "-0.000", which is trimmed to "-0" and written as "0".
  if (s == "-0") s = "0";
  out += s;
}

constexpr int coefficient_decimals = 5, offset_decimals = 3;

// The four linear coefficients are written to 5 decimals and the two offsets to 3, as the
// constants above set.
void put_matrix(std::string& out, const Affine& m) {
  out += '[';
  put(out, m.xx, coefficient_decimals), out += ',';
  put(out, m.yx, coefficient_decimals), out += ',';
  put(out, m.xy, coefficient_decimals), out += ',';
  put(out, m.yy, coefficient_decimals), out += ',';
  put(out, m.x0, offset_decimals), out += ',';
  put(out, m.y0, offset_decimals);
  out += ']';
}

// The low byte is red, so 0x0000FF gives "#ff0000" and 0xFF0000 gives "#0000ff".
std::string colour(uint32_t bbggrr) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", bbggrr & 0xFF, (bbggrr >> 8) & 0xFF,
                (bbggrr >> 16) & 0xFF);
  return text;
}

Affine translation(PointD p) { return Affine{1, 0, 0, 1, p.x, p.y}; }

// A picture as the browser asks for it: "id.layer".
std::string picture_key(uint32_t id, PictureLayer layer) {
  // The key is already a quoted JSON string: id 12 with a layer whose value is 1 gives "12.1" with
  // its quotes.
  return '"' + std::to_string(id) + '.' + std::to_string(int(layer)) + '"';
}

}  // namespace

DisplayStates::DisplayStates() {
  // Picture URLs carry the generation and are cached by browsers: it starts
  // from the clock, so a server started again never reuses one.
  generation_ = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
}

// The new generation changes every picture and background URL. Clearing the gauges makes the next
// observe encode everything again. Fonts are kept.
void DisplayStates::forget() {
  ++generation_;
  gauges_.clear();
  scene_stale_ = true;
}

// The search is linear over at most max_fonts entries. Once the list is full, any face not yet
// listed gets index 0. Adding a font marks the scene stale, because the scene lists the fonts.
size_t DisplayStates::font_index(const std::string& family, int weight) {
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].family == family && fonts_[i].weight == weight) return i;
  if (fonts_.size() >= max_fonts) return 0;
  fonts_.push_back({family, render::font_file(family, weight), weight});
  scene_stale_ = true;
  return fonts_.size() - 1;
}

std::string DisplayStates::encode(const ElementState& e, const GaugeInstance& gauge) {
  if (e.hidden) return "0";
  // Id 0 stands for no picture, and so does an id the gauge has no image for.
  auto has = [&](uint32_t id) { return id != 0 && gauge.image(id) != nullptr; };
  const PictureLayer content = e.black_transparent ? PictureLayer::black_transparent
                                                   : PictureLayer::opaque;
  std::string out;
  auto image = [&](uint32_t id, const Affine& m) {
    // When there is no picture or no placeable matrix, `out` stays empty and the element is sent
    // as "0".
    if (!has(id) || !render::placeable(m)) return;
    out = "{\"k\":\"i\",\"p\":" + picture_key(id, content) + ",\"m\":";
    put_matrix(out, m);
  };
  // The content shows where the window's mask is; its ornament goes over.
  auto through_window = [&](uint32_t window, PointD at, uint32_t id, const Affine& m) {
    // The window's own picture and position must be usable. The content inside it is optional, and
    // without it only the window and its ornament are sent.
    if (!has(window) || !render::placeable(translation(at))) return;
    out = "{\"k\":\"w\",\"q\":" + picture_key(window, PictureLayer::see_through) +
          ",\"o\":" + picture_key(window, PictureLayer::ornament) + ",\"at\":[";
    put(out, at.x, offset_decimals), out += ',', put(out, at.y, offset_decimals), out += ']';
    if (has(id) && render::placeable(m)) {
      out += ",\"p\":" + picture_key(id, content) + ",\"m\":";
      put_matrix(out, m);
    }
  };
  if (const auto* s = std::get_if<PlacedState>(&e.detail)) {
    image(s->picture, translation(s->top_left));
  } else if (const auto* s = std::get_if<NeedleState>(&e.detail)) {
    image(s->picture, s->bitmap_to_background);
  } else if (const auto* s = std::get_if<MovingImageState>(&e.detail)) {
    // The strip is shifted up and left by its offset: a window at (10,20) with offset (0,35) puts
    // the strip at (10,-15), so the strip's row 35 shows at the window's top.
    through_window(s->window, s->window_top_left, s->strip,
                   translation({s->window_top_left.x - s->strip_offset.x,
                                s->window_top_left.y - s->strip_offset.y}));
  } else if (const auto* s = std::get_if<SpriteState>(&e.detail)) {
    through_window(s->mask, s->mask_top_left, s->texture, s->texture_to_background);
  } else if (const auto* s = std::get_if<StringState>(&e.detail)) {
    const PointD at = s->box_top_left;
    // A text box is sent only if it has a positive size and a finite position within 1e7 pixels;
    // otherwise it is sent as "0".
    if (s->box_width > 0 && s->box_height > 0 && std::isfinite(at.x) && std::isfinite(at.y) &&
        std::fabs(at.x) < 1e7 && std::fabs(at.y) < 1e7) {
      const render::TextPlacement t = render::place_text(*s);
      out = "{\"k\":\"t\",\"b\":[";
      put(out, at.x, offset_decimals), out += ',', put(out, at.y, offset_decimals);
      out += ',' + std::to_string(s->box_width) + ',' + std::to_string(s->box_height) + "]";
      out += ",\"bg\":\"" + colour(s->background_colour) + "\",\"fg\":\"" +
             colour(s->foreground_colour) + "\"";
      out += ",\"font\":" + std::to_string(font_index(t.family, t.weight));
      out += ",\"px\":", put(out, t.size, 4);
      out += ",\"a\":\"" + std::string(1, t.align) + "\",\"at\":[";
      put(out, t.x, offset_decimals), out += ',', put(out, t.baseline, offset_decimals);
      // The replace handler turns invalid UTF-8 in the shown text into replacement characters
      // instead of throwing.
      out += "],\"s\":" + Json(render::shown_text(*s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
  }
  if (out.empty()) return "0";
  // The object is still open at this point, so the failed flag joins the kind's fields before the
  // closing brace is added.
  if (e.failed) out += ",\"f\":1";
  return out + '}';
}

void DisplayStates::observe(const Panel& panel, const std::vector<bool>& stopped,
                            double click_scale) {
  // frame_ is set only at the end, after the elements changed in this frame carry it as
  // changed_at.
  const uint64_t frame = frame_ + 1;
  const auto& gauges = panel.gauges();
  const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  // With idle_seconds at 5, a gap of over 5e9 ns since the last message drops the kept states and
  // bumps the serial, so any later display starts from a new scene.
  if (now - asked_at_ > int64_t(idle_seconds * 1e9)) {
    // No display: nothing is encoded, and the next one gets a new scene.
    if (!gauges_.empty()) gauges_.clear(), scene_stale_ = true, ++scene_serial_;
    frame_ = frame;
    return;
  }
  // The click scale is part of the scene, so a change rebuilds it.
  if (click_scale != click_scale_) click_scale_ = click_scale, scene_stale_ = true;
  if (gauges_.size() != gauges.size()) {
    gauges_.assign(gauges.size(), Gauge{});
    scene_stale_ = true;
  }
  for (size_t g = 0; g < gauges.size(); ++g) {
    Gauge& kept = gauges_[g];
    // Gauges past the end of `stopped` count as running.
    const bool is_stopped = g < stopped.size() && stopped[g];
    if (kept.stopped != is_stopped) kept.stopped = is_stopped, scene_stale_ = true;
    // A gauge whose panel revision is unchanged keeps its encodings. A new entry holds all ones as
    // its revision, so its elements are encoded.
    if (kept.revision == panel.revision(g)) continue;
    kept.revision = panel.revision(g);
    const std::vector<ElementState>& elements = gauges[g].instance->elements();
    if (kept.elements.size() != elements.size()) {
      kept.elements.assign(elements.size(), Kept{});
      scene_stale_ = true;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
      Kept& k = kept.elements[i];
      // A changed_at of 0 marks an element that was never encoded. An element with an equal state
      // skips encoding altogether.
      if (k.changed_at != 0 && k.state == elements[i]) continue;
      std::string encoded = encode(elements[i], *gauges[g].instance);
      k.state = elements[i];
      // A different state that encodes the same way, such as two hidden states that both give "0",
      // is not marked as changed and is not sent again.
      if (k.changed_at != 0 && encoded == k.encoded) continue;
      k.encoded = std::move(encoded);
      k.changed_at = frame;
    }
  }
  // The scene is built after encoding, so it lists the current element counts and any font that
  // encoding just added.
  if (scene_stale_) make_scene(panel, click_scale);
  frame_ = frame;
}

void DisplayStates::make_scene(const Panel& panel, double click_scale) {
  ++scene_serial_;
  scene_stale_ = false;
  const auto& gauges = panel.gauges();
  Json windows = Json::array();
  for (const Panel::Region& r : panel.regions()) {
    Json w = {{"window", r.window}, {"x", r.x}, {"width", r.width}, {"height", r.height},
              {"background", nullptr}};
    if (r.background)
      w["background"] = "/api/display/background/" + std::to_string(generation_) + "/" +
                        std::to_string(r.window) + ".png";
    windows.push_back(std::move(w));
  }
  Json list = Json::array();
  for (size_t g = 0; g < gauges.size(); ++g) {
    const PanelGauge& pg = gauges[g];
    // When gauges 0 and 2 share pictures, gauge 2's picture URL ends in "/0/", so a browser
    // fetches and caches them once.
    size_t owner = g;  // the first placement of the same module holds its pictures
    for (size_t o = 0; o < g; ++o)
      if (gauges[o].pictures == pg.pictures) {
        owner = o;
        break;
      }
    const GaugeInfo& info = pg.instance->info();
    list.push_back({{"index", g}, {"window", pg.window}, {"name", info.name},
                    {"x", pg.x}, {"y", pg.y}, {"width", pg.width}, {"height", pg.height},
                    {"size", {info.background_width, info.background_height}},
                    {"pictures", "/api/picture/" + std::to_string(generation_) + "/" +
                                     std::to_string(owner) + "/"},
                    {"stopped", gauges_[g].stopped},
                    {"elements", gauges_[g].elements.size()}});
  }
  Json fonts = Json::array();
  for (size_t i = 0; i < fonts_.size(); ++i)
    fonts.push_back({{"url", "/api/font/" + std::to_string(i)}, {"family", fonts_[i].family},
                     {"weight", fonts_[i].weight}});
  const Json scene = {
      {"protocol", display_protocol},
      {"generation", generation_},
      {"serial", scene_serial_},
      {"panel", {{"width", panel.window().width}, {"height", panel.window().height},
                 {"click_scale", click_scale}}},
      {"board", {board_colour.red, board_colour.green, board_colour.blue}},
      {"windows", std::move(windows)},
      {"gauges", std::move(list)},
      {"fonts", std::move(fonts)},
  };
  // This is one Server-Sent Events frame: an event line, a data line and the blank line that ends
  // it.
  scene_ = "event: scene\ndata: " + scene.dump() + "\n\n";
}

std::string DisplayStates::message(DisplayView& view) {
  // The time is recorded even when nothing is returned, so a display that keeps polling keeps
  // encoding running.
  asked_at_ = std::chrono::steady_clock::now().time_since_epoch().count();
  // A display asking while none was: the next frame encodes everything.
  if (scene_stale_ || scene_.empty()) return {};
  if (view.scene == scene_serial_ && view.frame == frame_) return {};
  std::string out;
  // A display with another serial gets the scene and is reset to frame 0, so every element that
  // was ever encoded (each changed_at is 1 or more) is sent.
  if (view.scene != scene_serial_) {
    out = scene_;
    view.scene = scene_serial_;
    view.frame = 0;
  }
  out += "event: states\ndata: {\"f\":" + std::to_string(frame_) + ",\"e\":{";
  bool first = true;
  for (size_t g = 0; g < gauges_.size(); ++g)
    for (size_t i = 0; i < gauges_[g].elements.size(); ++i) {
      const Kept& k = gauges_[g].elements[i];
      // Only elements changed after the display's frame are sent: a display at frame 7 gets a
      // change from frame 9 but not one from frame 5. Each key is "gauge.element".
      if (k.changed_at <= view.frame) continue;
      if (!first) out += ',';
      first = false;
      out += '"' + std::to_string(g) + '.' + std::to_string(i) + "\":" + k.encoded;
    }
  out += "}}\n\n";
  // The display jumps to the newest frame, so a slow display gets the latest states and never a
  // backlog.
  view.frame = frame_;
  return out;
}

}  // namespace gh::server
