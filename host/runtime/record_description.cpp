#include "record_reader.h"

#include "runtime/host_variables.h"

#include <set>

#include "record_layout.h"
#include "runtime/element_engine.h"
#include "runtime/module_text.h"
#include "text_box.h"

namespace gh::cli {
namespace {

// A broken tree or list stops where the element engine's walk stops.
constexpr int max_elements = max_tree_elements, max_depth = max_tree_depth,
              max_list_records = max_failure_records;

class Reader {
 public:
  explicit Reader(Machine& m) : m_(m) {}

  uint32_t u32(uint32_t a) const { return m_.read_u32(a); }
  int32_t i32(uint32_t a) const { return m_.read_i32(a); }
  double f64(uint32_t a) const { return m_.read_f64(a); }
  float f32(uint32_t a) const { return m_.read_f32(a); }
  std::string text(uint32_t a, size_t max) const {
    return a ? printable_module_text(m_.read_cstring(a, max)) : std::string();
  }

  RecordNode point(uint32_t a) const {
    RecordNode p;
    return p.add("x", i32(a)).add("y", i32(a + 4));
  }

  RecordNode variable(uint32_t a) const {
    RecordNode v;
    const uint32_t id = u32(a + layout::module_var::var_id);
    v.add("var_id", id);
    if (const HostVariable* named = find_host_variable(id)) v.add("var_name", named->name);
    return v;
  }

  RecordList failure_list(uint32_t a) const {
    RecordList list;
    for (int i = 0; a && i < max_list_records; ++i) {
      const uint32_t r = a + i * layout::failure_record::size;
      const uint32_t key = u32(r + layout::failure_record::failure_key);
      if (key == 0) break;
      RecordNode f;
      list.push_back(f.add("failure_key", key)
                         .add("failure_action", u32(r + layout::failure_record::failure_action)));
    }
    return list;
  }

  RecordList highlight_list(uint32_t a) const {
    RecordList list;
    for (int i = 0; a && i < max_list_records; ++i) {
      const uint32_t r = a + i * layout::highlight_record::size;
      const int32_t id = i32(r + layout::highlight_record::id);
      if (id == 0) break;
      RecordNode h;
      list.push_back(h.add("id", id)
                         .add("start", i32(r + layout::highlight_record::start))
                         .add("end", i32(r + layout::highlight_record::end)));
    }
    return list;
  }

  RecordList calibration_table(uint32_t a, int32_t count) const {
    RecordList list;
    namespace p = layout::nonlinearity_point;
    for (int i = 0; a && i < count && i < max_table_points; ++i) {
      const uint32_t r = a + i * p::size;
      RecordNode n;
      list.push_back(n.add("x", i32(r + p::x)).add("y", i32(r + p::y))
                         .add("value", f64(r + p::value)).add("degrees", f64(r + p::degrees)));
    }
    return list;
  }

  void needle_fields(RecordNode& n, uint32_t e) const {
    namespace l = layout::needle;
    const int32_t count = i32(e + l::calibration_count);
    n.add("source_var", record(variable(e + l::source_var)))
        .add("value_callback", Hex{u32(e + l::value_callback)})
        .add("tip_point", record(point(e + l::tip_point)))
        .add("calibration_count", count)
        .add("calibration_table", calibration_table(u32(e + l::calibration_table), count))
        .add("max_degrees_per_tick", i32(e + l::max_degrees_per_tick));
  }

  void string_fields(RecordNode& n, uint32_t e) const {
    namespace l = layout::string_element;
    RecordList vars;
    for (uint32_t i = 0; i < 3; ++i)
      vars.push_back(variable(e + l::source_vars + i * layout::module_var::size));
    std::string face(layout::string_element::font_face_size, '\0');
    m_.read(e + l::font_face, face.data(), face.size());
    face.resize(face.find('\0') == std::string::npos ? face.size() : face.find('\0'));
    face = printable_module_text(face);
    n.add("source_vars", vars)
        .add("text_callback", Hex{u32(e + l::text_callback)})
        .add("box_width", i32(e + l::box_width))
        .add("box_height", i32(e + l::box_height))
        .add("foreground_colour", Hex{u32(e + l::foreground_colour)})
        .add("background_colour", Hex{u32(e + l::background_colour)})
        .add("highlight_colour", Hex{u32(e + l::highlight_colour)})
        .add("font_face", face)
        .add("font_used", render::substituted_font_family(face))
        .add("font_weight", i32(e + l::font_weight))
        .add("font_charset", i32(e + l::font_charset))
        .add("text_format", Hex{u32(e + l::text_format)})
        .add("char_count", i32(e + l::char_count))
        .add("highlight_list", highlight_list(u32(e + l::highlight_list)));
  }

  void slider_fields(RecordNode& n, uint32_t e, bool version_800) const {
    namespace l = layout::slider;
    n.add("x_var", record(variable(e + l::x_var)))
        .add("x_callback", Hex{u32(e + l::x_callback)})
        .add("x_scale", f64(e + l::x_scale))
        .add("y_var", record(variable(e + l::y_var)))
        .add("y_callback", Hex{u32(e + l::y_callback)})
        .add("y_scale", f64(e + l::y_scale));
    if (version_800)
      n.add("x_element_callback", Hex{u32(e + l::x_element_callback)})
          .add("y_element_callback", Hex{u32(e + l::y_element_callback)});
  }

  void icon_fields(RecordNode& n, uint32_t e) const {
    namespace l = layout::icon;
    n.add("source_var", record(variable(e + l::source_var)))
        .add("value_callback", Hex{u32(e + l::value_callback)})
        .add("picture_count", i32(e + l::picture_count));
  }

  void moving_image_fields(RecordNode& n, uint32_t e) const {
    namespace l = layout::moving_image;
    n.add("x_var", record(variable(e + l::x_var)))
        .add("x_callback", Hex{u32(e + l::x_callback)})
        .add("x_min", f64(e + l::x_min)).add("x_max", f64(e + l::x_max))
        .add("y_var", record(variable(e + l::y_var)))
        .add("y_callback", Hex{u32(e + l::y_callback)})
        .add("y_min", f64(e + l::y_min)).add("y_max", f64(e + l::y_max));
  }

  void sprite_fields(RecordNode& n, uint32_t e) const {
    namespace l = layout::sprite;
    RecordNode scale;
    scale.add("x", double(f32(e + l::texture_scale))).add("y", double(f32(e + l::texture_scale + 4)));
    n.add("x_var", record(variable(e + l::x_var)))
        .add("x_callback", Hex{u32(e + l::x_callback)})
        .add("x_scale", f64(e + l::x_scale))
        .add("y_var", record(variable(e + l::y_var)))
        .add("y_callback", Hex{u32(e + l::y_callback)})
        .add("y_scale", f64(e + l::y_scale))
        .add("rotation_var", record(variable(e + l::rotation_var)))
        .add("rotation_callback", Hex{u32(e + l::rotation_callback)})
        .add("rotation_scale", f64(e + l::rotation_scale))
        .add("texture_scale", record(scale))
        .add("texture_centre", record(point(e + l::texture_centre)));
  }

  RecordNode element(uint32_t e, int depth, bool version_800) const {
    namespace l = layout::element;
    RecordNode n;
    n.add("address", Hex{e}).add("depth", depth);
    try {
      const uint32_t type = u32(e + l::element_type);
      n.add("element_type", type);
      if (type <= l::type_sprite) n.add("kind", element_kind_name(ElementKind(type)));
      n.add("resource_id", Hex{u32(e + l::resource_id)})
          .add("position", record(point(e + l::position)))
          .add("image_offset", record(point(e + l::image_offset)))
          .add("draw_flags", Hex{u32(e + l::draw_flags)})
          .add("special_flags", Hex{u32(e + l::special_flags)})
          .add("failure_list", failure_list(u32(e + l::failure_list)));
      switch (type) {
        case l::type_needle: needle_fields(n, e); break;
        case l::type_string: string_fields(n, e); break;
        case l::type_slider: slider_fields(n, e, version_800); break;
        case l::type_icon: icon_fields(n, e); break;
        case l::type_moving_image: moving_image_fields(n, e); break;
        case l::type_sprite: sprite_fields(n, e); break;
        default: break;
      }
    } catch (const std::exception& error) {
      n.add("unreadable", std::string(error.what()));
    }
    return n;
  }

  // The tree in drawing order (parent first), each element once.
  void walk(uint32_t e, int depth, bool version_800, std::set<uint32_t>& seen,
            RecordList& out) const {
    if (!e || depth > max_depth || int(out.size()) >= max_elements || !seen.insert(e).second)
      return;
    out.push_back(element(e, depth, version_800));
    uint32_t children = 0;
    try {
      children = u32(e + layout::element::next_list);
      for (int i = 0; children && i < max_children; ++i) {
        const uint32_t child = u32(children + 4 * i);
        if (!child) break;
        walk(child, depth + 1, version_800, seen, out);
      }
    } catch (const std::exception& error) {
      out.back().add("children_unreadable", std::string(error.what()));
    }
  }

 private:
  Machine& m_;
};

RecordNode header(const Reader& r, uint32_t h, const GaugeInfo& info) {
  namespace l = layout::gauge_header;
  RecordNode n;
  n.add("address", Hex{h})
      .add("header_version", r.u32(h + l::header_version))
      .add("gauge_name", r.text(r.u32(h + l::gauge_name), 256))
      .add("element_list", Hex{r.u32(h + l::element_list)})
      .add("size_x_mm", r.u32(h + l::size_x_mm));
  const std::pair<const char*, uint32_t> routines[] = {
      {"query_routine", l::query_routine},       {"install_routine", l::install_routine},
      {"initialize_routine", l::initialize_routine}, {"update_routine", l::update_routine},
      {"generate_routine", l::generate_routine}, {"draw_routine", l::draw_routine},
      {"kill_routine", l::kill_routine}};
  for (const auto& [name, offset] : routines) n.add(name, Hex{r.u32(h + offset)});
  if (info.header_version == 800)
    n.add("mouse_rects", Hex{r.u32(h + l::mouse_rects)})
        .add("gauge_callback", Hex{r.u32(h + l::gauge_callback)});
  return n;
}

RecordList mouse_areas(const GaugeInstance& gauge) {
  RecordList list;
  for (const MouseArea& a : gauge.mouse_areas()) {
    RecordNode n;
    n.add("type", std::string(a.is_parent ? "parent" : "child"))
        .add("depth", a.depth).add("x", a.x).add("y", a.y)
        .add("width", a.width).add("height", a.height)
        .add("cursor", a.cursor).add("help_id", Hex{a.help_id})
        .add("mouse_flags", Hex{a.mouse_flags}).add("event_id", Hex{a.event_id})
        .add("mouse_function", Hex{a.function});
    list.push_back(std::move(n));
  }
  return list;
}

}  // namespace

RecordNode describe_gauge(GaugeInstance& gauge) {
  const Reader reader(gauge.machine());
  const GaugeInfo& info = gauge.info();
  const bool version_800 = info.header_version == 800;
  RecordNode root;
  root.add("module", info.module_file)
      .add("module_base", Hex{gauge.module_base()})
      .add("module_version", Hex{info.module_version})
      .add("background_width", info.background_width)
      .add("background_height", info.background_height);
  try {
    root.add("header", record(header(reader, gauge.header_address(), info)));
  } catch (const std::exception& error) {
    root.add("header_unreadable", std::string(error.what()));
  }
  RecordList elements;
  std::set<uint32_t> seen;
  reader.walk(gauge.root_element(), 0, version_800, seen, elements);
  root.add("elements", std::move(elements));
  root.add("mouse_areas", mouse_areas(gauge));
  return root;
}

}  // namespace gh::cli
