/*
 * Builds the ordered JSON for a gauge's plotted elements. element_json first writes the fields
 * every element kind has, in a fixed order, then std::visit hands the element's detail variant to
 * DetailWriter. DetailWriter adds the keys of whichever alternative is held to the same object.
 * elements_json maps element_json over the gauge's elements into an array, keeping their order.
 * Because ordered_json keeps insertion order, the key order in the output is the order written
 * here.
 */
#include "host/panel/element_json.h"

#include <variant>

#include "host/render/text_box.h"

namespace gh {
namespace {

using Json = nlohmann::ordered_json;

// Points become objects with "x" and "y" keys rather than two-element arrays.
Json json_point(PointD p) { return Json{{"x", p.x}, {"y", p.y}}; }

// DetailWriter holds a reference to the object under construction, so each overload adds keys to
// element_json's result, not to a copy. There is one overload per alternative; std::visit fails to
// compile if an alternative of the detail variant has none.
struct DetailWriter {
  Json& json;
  void operator()(const PlacedState& s) const {
    json["picture"] = s.picture;
    json["top_left"] = json_point(s.top_left);
  }
  void operator()(const NeedleState& s) const {
    json["picture"] = s.picture;
    json["angle"] = s.angle_degrees;
    json["pivot"] = json_point(s.pivot_on_background);
    json["pivot_in_bitmap"] = json_point(s.pivot_in_bitmap);
  }
  void operator()(const StringState& s) const {
    json["text"] = s.text;
    json["box_top_left"] = json_point(s.box_top_left);
    json["box_width"] = s.box_width;
    json["box_height"] = s.box_height;
    json["foreground_colour"] = s.foreground_colour;
    json["background_colour"] = s.background_colour;
    json["font_face"] = s.font_face;
    // font_used is worked out while writing, from the requested face, and is not part of the
    // element state.
    json["font_used"] = render::substituted_font_family(s.font_face);
    json["font_weight"] = s.font_weight;
    json["text_format"] = s.text_format;
    json["char_count"] = s.char_count;
  }
  void operator()(const MovingImageState& s) const {
    json["strip"] = s.strip;
    json["window"] = s.window;
    json["window_top_left"] = json_point(s.window_top_left);
    json["strip_offset"] = json_point(s.strip_offset);
  }
  void operator()(const SpriteState& s) const {
    json["texture"] = s.texture;
    json["mask"] = s.mask;
    json["rotation_ccw"] = s.rotation_ccw_degrees;
    json["mask_top_left"] = json_point(s.mask_top_left);
    json["turning_point"] = json_point(s.turning_point);
    json["shift"] = json_point(s.shift);
    json["texture_scale_x"] = s.texture_scale_x;
    json["texture_scale_y"] = s.texture_scale_y;
  }
};

}  // namespace

Json element_json(const ElementState& e) {
  Json json = {{"kind", element_kind_name(e.kind)},
               {"id", e.resource_id},
               {"address", e.address},
               {"depth", e.depth},
               {"draw_flags", e.draw_flags},
               {"hidden", e.hidden},
               {"black_transparent", e.black_transparent},
               {"failed", e.failed}};
  // The detail keys come after the common ones, so every element begins with "kind".
  std::visit(DetailWriter{json}, e.detail);
  return json;
}

Json elements_json(const GaugeInstance& gauge) {
  Json out = Json::array();
  // Elements are appended in the order elements() returns them.
  for (const ElementState& e : gauge.elements()) out.push_back(element_json(e));
  return out;
}

}  // namespace gh
