/*
 * Builds a record tree describing a loaded gauge: module facts, header fields, every element the
 * tree walk reaches with its kind's fields, the mouse areas, and the variables read. Reader wraps
 * reads of guest memory and shapes raw fields into nodes. Text taken from the module passes
 * through printable_module_text. A failure while reading one part is stored as an "unreadable"
 * entry with the exception message, so a partial description is still returned.
 */
#include "host/runtime/record_description.h"

#include "host/runtime/element_tree.h"
#include "host/runtime/host_variables.h"
#include "host/runtime/module_text.h"
#include "framework/record_layout.h"

namespace gh {
namespace {

// Holds references to the machine and to font_used, so it must not outlive them. describe_gauge
// keeps it local for that reason.
class Reader {
 public:
  Reader(const GuestMachine& m, uint32_t header_version, const FontUsed& font_used)
      : m_(m), version_(header_version), font_used_(font_used) {}

  uint32_t u32(uint32_t a) const { return m_.read_u32(a); }
  int32_t i32(uint32_t a) const { return m_.read_i32(a); }
  std::string text(uint32_t a, size_t max) const {
    // A zero address gives an empty string rather than a read. Otherwise at most `max` bytes are
    // read.
    return a ? printable_module_text(m_.read_cstring(a, max)) : std::string();
  }

  RecordNode point(uint32_t a) const {
    RecordNode p;
    return p.add("x", i32(a)).add("y", i32(a + 4));
  }

  // Static so that describe_gauge can name bare variable numbers. var_name is added only when the
  // host knows the id.
  static RecordNode variable_number(uint32_t id) {
    RecordNode v;
    v.add("var_id", id);
    if (const HostVariable* named = find_host_variable(id)) v.add("var_name", named->name);
    return v;
  }

  RecordNode variable(uint32_t a) const {
    return variable_number(u32(a + layout::module_var::var_id));
  }

  RecordList failure_list(uint32_t e) const {
    RecordList list;
    for_each_failure_record(m_, e, [&](uint32_t key, uint32_t action) {
      RecordNode f;
      list.push_back(f.add("failure_key", key).add("failure_action", action));
    });
    return list;
  }

  RecordList highlight_list(uint32_t a) const {
    namespace h = layout::highlight_record;
    RecordList list;
    // A zero list address gives an empty list. Reading stops at the first id of 0, or after
    // max_failure_records entries.
    for (int i = 0; a && i < max_failure_records; ++i) {
      const uint32_t r = a + i * h::size;
      const int32_t id = i32(r + h::id);
      if (id == 0) break;
      RecordNode n;
      list.push_back(n.add("id", id).add("start", i32(r + h::start)).add("end", i32(r + h::end)));
    }
    return list;
  }

  RecordList calibration_table(uint32_t needle) const {
    RecordList list;
    for (const CalibrationPoint& p : read_calibration_table(m_, needle)) {
      RecordNode n;
      list.push_back(
          n.add("x", p.x).add("y", p.y).add("value", p.value).add("degrees", p.degrees));
    }
    return list;
  }

  void field(RecordNode& n, uint32_t e, const RecordField& f) const {
    const uint32_t a = e + f.offset;
    switch (f.shape) {
      case FieldShape::variable:
        // A count of 1 gives a single node; any other count gives a list of consecutive variable
        // records spaced module_var::size apart.
        if (f.count == 1) {
          n.add(f.name, record(variable(a)));
        } else {
          RecordList vars;
          for (uint32_t i = 0; i < f.count; ++i)
            vars.push_back(variable(a + i * layout::module_var::size));
          n.add(f.name, std::move(vars));
        }
        return;
      case FieldShape::hex: n.add(f.name, Hex{u32(a)}); return;
      case FieldShape::integer: n.add(f.name, i32(a)); return;
      case FieldShape::real: n.add(f.name, m_.read_f64(a)); return;
      case FieldShape::point: n.add(f.name, record(point(a))); return;
      case FieldShape::real_pair: {
        RecordNode pair;
        pair.add("x", double(m_.read_f32(a))).add("y", double(m_.read_f32(a + 4)));
        n.add(f.name, record(std::move(pair)));
        return;
      }
      case FieldShape::font_face: {
        // Exactly f.count bytes are read and cut at the first zero, so a face filling the whole
        // field without a terminator is still read.
        std::string face(f.count, '\0');
        m_.read(a, face.data(), face.size());
        face.resize(face.find('\0') == std::string::npos ? face.size() : face.find('\0'));
        face = printable_module_text(face);
        n.add(f.name, face).add("font_used", font_used_(face));
        return;
      }
      // The calibration table is read from the element address itself, not from the field's
      // offset.
      case FieldShape::calibration_table: n.add(f.name, calibration_table(e)); return;
      case FieldShape::highlight_list: n.add(f.name, highlight_list(u32(a))); return;
    }
  }

  RecordNode element(const TreeElement& t) const {
    namespace l = layout::element;
    const uint32_t e = t.address;
    RecordNode n;
    n.add("address", Hex{e}).add("depth", t.depth);
    // If a read throws, the address, depth and every field added before the failure stay, and the
    // error text goes under "unreadable".
    try {
      n.add("element_type", t.kind->type)
          .add("kind", t.kind->name)
          .add("resource_id", Hex{u32(e + l::resource_id)})
          .add("position", record(point(e + l::position)))
          .add("image_offset", record(point(e + l::image_offset)))
          .add("draw_flags", Hex{u32(e + l::draw_flags)})
          .add("special_flags", Hex{u32(e + l::special_flags)})
          .add("failure_list", failure_list(e));
      auto list = [&](std::span<const RecordField> fields) {
        for (const RecordField& f : fields)
          if (!f.only_800 || version_ == 800) field(n, e, f);
      };
      // Each axis adds its variable and callback ahead of its own fields. The kind's common fields
      // follow after all axes.
      for (const ElementAxis& axis : t.kind->axes) {
        n.add(axis.var_field, record(variable(e + axis.var)))
            .add(std::string(axis.name) + "_callback", Hex{u32(e + axis.callback_610)});
        list(axis.fields);
      }
      list(t.kind->fields);
    } catch (const std::exception& error) {
      n.add("unreadable", std::string(error.what()));
    }
    return n;
  }

 private:
  const GuestMachine& m_;
  uint32_t version_;
  const FontUsed& font_used_;
};

RecordNode header(const Reader& r, uint32_t h, const GaugeInfo& info) {
  namespace l = layout::gauge_header;
  RecordNode n;
  n.add("address", Hex{h})
      .add("header_version", r.u32(h + l::header_version))
      .add("gauge_name", r.text(r.u32(h + l::gauge_name), 256))
      .add("element_list", Hex{r.u32(h + l::element_list)})
      .add("size_x_mm", r.u32(h + l::size_x_mm));
  // Each routine pointer is read at its offset in the header and shown in hex.
  const std::pair<const char*, uint32_t> routines[] = {
      {"query_routine", l::query_routine},       {"install_routine", l::install_routine},
      {"initialize_routine", l::initialize_routine}, {"update_routine", l::update_routine},
      {"generate_routine", l::generate_routine}, {"draw_routine", l::draw_routine},
      {"kill_routine", l::kill_routine}};
  for (const auto& [name, offset] : routines) n.add(name, Hex{r.u32(h + offset)});
  // Uses the version from info, not the header_version field just read from memory.
  if (info.header_version == 800)
    n.add("mouse_rects", Hex{r.u32(h + l::mouse_rects)})
        .add("gauge_callback", Hex{r.u32(h + l::gauge_callback)});
  return n;
}

// Lists areas in parse order. The parent index is not shown; depth and order stand for it.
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

RecordNode describe_gauge(GaugeInstance& gauge, const FontUsed& font_used) {
  const GaugeInfo& info = gauge.info();
  const Reader reader(gauge.machine(), info.header_version, font_used);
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
  // The tree as far as the element engine walks it, and why it stops there.
  std::vector<TreeElement> tree;
  std::string stop;
  // Elements collected in tree before a throw are still described, and the message is kept in
  // stop.
  try {
    walk_element_tree(gauge.machine(), gauge.root_element(), info.header_version, tree);
  } catch (const std::exception& error) {
    stop = error.what();
  }
  RecordList elements;
  for (const TreeElement& t : tree) elements.push_back(reader.element(t));
  root.add("elements", std::move(elements));
  // An exception with an empty message leaves no elements_unreadable entry.
  if (!stop.empty()) root.add("elements_unreadable", stop);
  root.add("mouse_areas", mouse_areas(gauge));
  RecordList read;
  // Each variable number the gauge read is named through the host table where it is known.
  for (uint32_t number : gauge.variables_read()) read.push_back(Reader::variable_number(number));
  root.add("variables_read", std::move(read));
  return root;
}

}  // namespace gh
