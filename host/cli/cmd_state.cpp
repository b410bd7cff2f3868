// gaugehost state: the plotted elements of a gauge as JSON.
#include <cstdio>
#include <variant>

#include "command.h"
#include "gauge_session.h"
#include "gauge_picture.h"
#include "json_writer.h"
#include "text_box.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost state MODULE.gau [OPTIONS]\n"
    "\n"
    "Loads the module, runs its frames and prints every element as the last\n"
    "plot left it, bottom first, as JSON: kind, resource id, draw flags,\n"
    "hidden, and what the kind draws (angle and pivot, position, picture,\n"
    "text and box, strip offset, sprite turn and shift).\n"
    "\n"
    "options:\n") + session_option_help;

void point(JsonWriter& json, const std::string& name, PointD p) {
  json.key(name).begin_object().field("x", p.x).field("y", p.y).end_object();
}

struct DetailWriter {
  JsonWriter& json;
  void operator()(const PlacedState& s) const {
    json.field("picture", s.picture);
    point(json, "top_left", s.top_left);
  }
  void operator()(const NeedleState& s) const {
    json.field("picture", s.picture).field("angle", s.angle_degrees);
    point(json, "pivot", s.pivot_on_background);
    point(json, "pivot_in_bitmap", s.pivot_in_bitmap);
  }
  void operator()(const StringState& s) const {
    json.field("text", s.text);
    point(json, "box_top_left", s.box_top_left);
    json.field("box_width", s.box_width).field("box_height", s.box_height)
        .field("foreground_colour", s.foreground_colour)
        .field("background_colour", s.background_colour)
        .field("font_face", s.font_face)
        .field("font_used", render::substituted_font_family(s.font_face))
        .field("font_weight", s.font_weight)
        .field("text_format", s.text_format).field("char_count", s.char_count);
  }
  void operator()(const MovingImageState& s) const {
    json.field("strip", s.strip).field("window", s.window);
    point(json, "window_top_left", s.window_top_left);
    point(json, "strip_offset", s.strip_offset);
  }
  void operator()(const SpriteState& s) const {
    json.field("texture", s.texture).field("mask", s.mask)
        .field("rotation_ccw", s.rotation_ccw_degrees);
    point(json, "mask_top_left", s.mask_top_left);
    point(json, "turning_point", s.turning_point);
    point(json, "shift", s.shift);
    json.field("texture_scale_x", s.texture_scale_x)
        .field("texture_scale_y", s.texture_scale_y);
  }
};

int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed = parse_arguments(args, session_option_specs(), 1, 1);
  const SessionSettings settings = session_settings(parsed);
  auto session = run_gauge(parsed.positionals[0], settings);
  const GaugeInstance& gauge = *session->gauge;
  const GaugeInfo& info = gauge.info();
  const render::GaugeScene picture = render::scene_of(gauge);  // the drawn size

  JsonWriter json;
  json.begin_object()
      .field("gauge", info.name)
      .field("module", info.module_file)
      .field("header_version", info.header_version)
      .field("width", picture.width)
      .field("height", picture.height)
      .field("frames", settings.frames);
  json.key("elements").begin_array();
  for (const ElementState& e : gauge.elements()) {
    json.begin_object()
        .field("kind", element_kind_name(e.kind))
        .field("id", e.resource_id)
        .field("address", e.address)
        .field("depth", e.depth)
        .field("draw_flags", e.draw_flags)
        .field("hidden", e.hidden)
        .field("black_transparent", e.black_transparent)
        .field("failed", e.failed);
    std::visit(DetailWriter{json}, e.detail);
    json.end_object();
  }
  json.end_array().end_object();
  std::printf("%s\n", json.text().c_str());
  return 0;
}

const CommandRegistration registration({
    .name = "state",
    .summary = "print the plotted elements of a gauge as JSON",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
