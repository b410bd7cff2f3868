/*
 * Runs a gauge module's element tree on the host side, inside the emulated machine. Install walks
 * the tree from a root and decodes each element's bitmaps into guest image records. It also writes
 * needle calibration directions and sets up guarded text buffers, keeping an ElementData per
 * element address. Update refreshes every variable record, then runs axis and text callbacks with
 * `updating_` set so that install, update and kill refuse re-entry. Plot turns each element into
 * an ElementState for drawing, kill zeroes the pointers written into the module's records, and
 * callback results are appended to a boundary log when one is attached.
 */
#include "host/runtime/element_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "host/runtime/element_geometry.h"
#include "host/pe/hex.h"
#include "host/runtime/module_text.h"
#include "framework/record_layout.h"
#include "host/runtime/shared_pictures.h"

namespace gh {

namespace L = layout;

namespace {

// Every engine error surfaces as an EmuFault carrying this message, and [[noreturn]] lets callers
// use it without a return after it.
[[noreturn]] void fail(const std::string& message) { throw EmuFault(message); }

// Callback results and variable values that are not numbers place nothing
// sensibly; the engine uses 0 for them.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

ElementEngine::ElementEngine(GuestMachine& machine, HostEnvironment& env,
                             BitmapLookup bitmaps, uint32_t module_base,
                             uint32_t header_version)
    : m_(machine), env_(env), bitmaps_(std::move(bitmaps)), base_(module_base),
      version_(header_version) {}

// "needle element 0x...", for messages about callbacks.
std::string ElementEngine::kind_name(uint32_t e) const {
  // An element_type not found among the known kinds falls back to the bare element name.
  const ElementKindInfo* kind = find_element_kind(m_.read_u32(e + L::element::element_type));
  if (kind == nullptr) return element_name(e);
  return std::string(kind->name) + " " + element_name(e);
}

// Lookup without insertion: update and plot on an element that install never saw fail here instead
// of running on a default ElementData.
ElementEngine::ElementData& ElementEngine::data(uint32_t e) {
  auto it = elements_.find(e);
  if (it == elements_.end())
    fail(element_name(e) + " was not installed by element_list_install");
  return it->second;
}

// Parent first, then each child of next_list in order: the drawing order.
std::vector<ElementEngine::Node> ElementEngine::walk(uint32_t root) const {
  std::vector<Node> order;
  walk_element_tree(m_, root, version_, order);
  // Each walk (install, update, plot, kill) is charged in proportion to the number of elements
  // visited.
  m_.charge(work_units::element_walked * order.size(), "walking the element tree");
  return order;
}

uint32_t ElementEngine::active_actions(uint32_t e) const {
  uint32_t actions = 0;
  // An action number of 32 or more has no bit in the mask and is ignored.
  for_each_failure_record(m_, e, [&](uint32_t key, uint32_t action) {
    if (action < 32 && env_.failure_active(key)) actions |= 1u << action;
  });
  return actions;
}

namespace {
bool has_action(uint32_t actions, uint32_t action) { return (actions >> action) & 1u; }
}  // namespace

uint32_t ElementEngine::load_image(uint32_t id) {
  // Each resource id is decoded once, and later requests get the same guest record, so
  // `decoded_pixels_` counts a bitmap only once.
  if (auto it = image_records_.find(id); it != image_records_.end())
    return it->second;
  std::optional<std::span<const uint8_t>> bytes = bitmaps_(id);
  if (!bytes) fail("bitmap " + hex(id) + " is not among the module's resources");
  std::shared_ptr<const Image> decoded;
  try {
    decoded = decode_shared(*bytes);
  } catch (const std::exception& e) {
    fail("bitmap " + hex(id) + ": " + e.what());
  }
  const Image& img = *decoded;
  const uint64_t pixels = uint64_t(img.width) * uint64_t(img.height);
  // The pixel count is a running total over all of the module's bitmaps, and passing
  // max_module_pixels stops the module.
  decoded_pixels_ += pixels;
  if (decoded_pixels_ > max_module_pixels)
    fail("bitmap " + hex(id) + ": the module's bitmaps decode to more than " +
         std::to_string(max_module_pixels) + " pixels");
  m_.charge(pixels / work_units::pixels_per_unit, "decoding bitmaps");
  // The module sees only this guest record (id, width, height, depth), while the decoded pixels
  // stay on the host in `images_` for drawing.
  uint32_t record = m_.alloc(L::image_record::size);
  m_.write_u32(record + L::image_record::resource_id, id);
  m_.write_u32(record + L::image_record::width, uint32_t(img.width));
  m_.write_u32(record + L::image_record::height, uint32_t(img.height));
  m_.write_u32(record + L::image_record::bits_per_pixel, uint32_t(img.bits_per_pixel));
  images_[id] = std::move(decoded);
  image_records_[id] = record;
  return record;
}

const Image* ElementEngine::image(uint32_t id) const {
  auto it = images_.find(id);
  return it == images_.end() ? nullptr : it->second.get();
}

// A callback run from update that installed or killed elements would change `elements_` while
// update iterates it.
void ElementEngine::refuse_while_updating(const char* service) const {
  if (updating_)
    fail(std::string(service) +
         " called from a callback while the host updates the element tree");
}

void ElementEngine::install(uint32_t root, uint32_t resource_handle) {
  refuse_while_updating("element_list_install");
  // Only the handle equal to this module's base address is accepted.
  if (resource_handle != base_)
    fail("element_list_install: resource handle " + hex(resource_handle) +
         " is not this module's");
  std::vector<Node> order = walk(root);
  for (const Node& n : order) {
    // operator[] creates or resets the entry, so reinstalling starts from a fresh ElementData,
    // including the needle's angle and has_angle.
    ElementData& d = elements_[n.address];
    d = ElementData{};
    d.kind = n.kind;
    m_.charge(work_units::element_installed, "installing elements");
    install_element(n.address, d);
  }
  // The gauge's pixel size is what the root shows: its picture, or for a
  // root that looks through a window (moving image, sprite) the window.
  uint32_t root_id = m_.read_u32(root + L::element::resource_id);
  // A root whose kind always has a second picture takes its size from that second picture (the
  // window), for example resource_id + second_picture_offset.
  if (order.front().kind->second_picture == SecondPicture::always)
    root_id += L::second_picture_offset;
  // When the root has no installed picture, the background size keeps its previous value.
  if (const Image* bg = image(root_id)) {
    background_w_ = bg->width;
    background_h_ = bg->height;
  }
}

// Host words in the module's records: written as the module could.
void ElementEngine::module_u32(uint32_t address, uint32_t value) {
  m_.write_as_module(address, &value, sizeof value);
}

void ElementEngine::install_element(uint32_t e, ElementData& d) {
  uint32_t id = m_.read_u32(e + L::element::resource_id);
  bool has_picture = id != L::element::no_resource;
  if (has_picture) {
    uint32_t record = load_image(id);
    // Only static images receive the installed_image pointer; other kinds just have their pictures
    // loaded.
    if (d.kind->kind == ElementKind::static_image)
      module_u32(e + L::element::installed_image, record);
  }
  // The second picture is loaded for kinds that always have one, or for counted kinds whose
  // picture_count is 2 or more.
  bool second = d.kind->second_picture == SecondPicture::always ||
                (d.kind->second_picture == SecondPicture::counted &&
                 m_.read_i32(e + d.kind->picture_count) >= 2);
  if (has_picture && second) load_image(id + L::second_picture_offset);

  if (d.kind->kind == ElementKind::needle) {
    // The needle's direction to each calibration point is measured from its position and written
    // back as an 8-byte double into the point's degrees field.
    double px = m_.read_i32(e + L::element::position);
    double py = m_.read_i32(e + L::element::position + 4);
    std::vector<TablePoint> points;
    for (const CalibrationPoint& p : read_calibration_table(m_, e)) {
      double deg = direction_degrees(px, py, p.x, p.y);
      m_.write_as_module(p.address + L::nonlinearity_point::degrees, &deg, 8);
      points.push_back({p.value, deg});
    }
    if (!points.empty()) d.table = unwrap_table(points);
    d.angle = table_angle(d.table, 0.0);
  }

  if (d.kind->kind == ElementKind::string) {
    int32_t chars = m_.read_i32(e + L::string_element::char_count);
    // A negative char_count, or one above max_char_count, stops the module before any guest memory
    // is allocated.
    if (chars < 0 || chars > max_char_count)
      fail(element_name(e) + " char_count " + std::to_string(chars) + " out of range");
    d.char_count = chars;
    // One byte beyond char_count for the terminating NUL: char_count 8 gives a 9-byte buffer and a
    // block of 9 + 2 * text_guard_size.
    d.text_buffer_size = uint32_t(chars) + 1;
    uint32_t block_size = d.text_buffer_size + 2 * text_guard_size;
    // The arena never frees, so a block is kept per size and reused when the
    // gauge is installed again.
    auto [it, fresh] = text_blocks_.try_emplace({e, block_size}, 0);
    if (fresh) it->second = m_.alloc(block_size, 4);
    uint32_t block = it->second;
    std::vector<uint8_t> fill(block_size, 0);
    std::fill_n(fill.begin(), text_guard_size, text_guard_byte);
    std::fill_n(fill.end() - text_guard_size, text_guard_size, text_guard_byte);
    // Each install zeroes the buffer and rewrites both guards, so stale text and earlier guard
    // damage do not carry over.
    m_.write(block, fill.data(), fill.size());
    d.text_buffer = block + text_guard_size;
    module_u32(e + L::string_element::text_buffer, d.text_buffer);
  }
}

// Variable id 0 reads as 0, host_integer_var reads the int32 at the value field, and any other id
// reads a double there.
double ElementEngine::var_value(uint32_t record) const {
  uint32_t id = m_.read_u32(record + L::module_var::var_id);
  if (id == 0) return 0.0;
  if (id == host_integer_var) return m_.read_i32(record + L::module_var::value);
  return m_.read_f64(record + L::module_var::value);
}

void ElementEngine::refresh_var(uint32_t record) {
  // The whole record must be mapped, not just its first byte.
  if (record == 0 || !m_.is_mapped(record, L::module_var::size))
    fail("variable record " + hex(record) + " lies outside module memory");
  uint32_t id = m_.read_u32(record + L::module_var::var_id);
  if (id == 0) return;
  // Every variable id actually read is remembered in `vars_read_`.
  vars_read_.insert(id);
  // Read from the store in place, not through HostEnvironment::var: a
  // double returned from a function comes back on the x87 stack on 32-bit
  // x86, which turns a signalling NaN quiet, and the module must get the
  // bits that were set.
  const auto& vars = env_.vars();
  const auto found = vars.find(id);
  // A variable the host store does not hold reads as 0.
  const double v = found == vars.end() ? 0.0 : found->second;
  if (id == host_integer_var) {
    int32_t whole = 0;
    // Integer variable: clamped to int32 and truncated, so 3.7 gives 3 and 1e12 gives INT32_MAX,
    // while NaN or infinity gives 0; the high word is zeroed.
    if (std::isfinite(v)) whole = int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    const uint32_t words[2] = {uint32_t(whole), 0};
    m_.write_as_module(record + L::module_var::value, words, 8);
  } else {
    m_.write_as_module(record + L::module_var::value, &v, 8);
  }
}

// One axis: the callback's result, or the (refreshed) variable's value.
double ElementEngine::axis_value(uint32_t e, const ElementAxis& axis) {
  // The callback field's offset depends on the header version, and a zero pointer means the axis
  // comes from the variable.
  uint32_t cb = m_.read_u32(e + axis.callback(version_));
  if (cb == 0) return finite_or_zero(var_value(e + axis.var));
  // Version 800 modules get the element address and others get their variable record's address.
  uint32_t arg = version_ == 800 ? e : e + axis.var;
  double raw =
      m_.call_double(cb, {arg}, [&] { return std::string(axis.name) + " callback of " + kind_name(e); });
  // The raw result is logged before finite_or_zero, so NaN and infinity appear in the log as
  // returned.
  log_callback(e, axis.name, raw);
  return finite_or_zero(raw);
}

void ElementEngine::log_callback(uint32_t e, const char* name, double raw) {
  if (boundary_ == nullptr) return;
  uint64_t bits;
  // Copying the bits keeps NaN payloads exact in the log.
  std::memcpy(&bits, &raw, sizeof bits);
  boundary_->push_back({.kind = BoundaryEvent::Kind::callback, .name = name, .address = e, .bits = bits});
}

void ElementEngine::update(uint32_t root) {
  refuse_while_updating("element_list_update");
  std::vector<Node> order = walk(root);
  // Every record is refreshed before any callback runs, so a callback may
  // read any element's variables.
  std::vector<Node> live;
  for (const Node& n : order) {
    // Frozen elements are neither refreshed nor updated, so they keep their last values and angle.
    if (has_action(active_actions(n.address), L::failure_action::freeze)) continue;
    live.push_back(n);
    data(n.address).kind->for_each_variable(
        [&](uint32_t record) { refresh_var(n.address + record); });
  }
  updating_ = true;
  // `updating_` is cleared on the error path too; otherwise every later service call would be
  // refused after one faulting callback.
  try {
    for (const Node& n : live) update_element(n.address, data(n.address));
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  // A value callback may have written through a stale buffer pointer.
  for (const Node& n : order) check_text_guards(n.address, data(n.address));
}

void ElementEngine::update_element(uint32_t e, ElementData& d) {
  const std::span<const ElementAxis> axes = d.kind->axes;
  for (size_t i = 0; i < axes.size(); ++i) d.axes[i] = axis_value(e, axes[i]);
  if (d.kind->kind == ElementKind::needle) {
    double target = finite_or_zero(table_angle(d.table, d.axes[0]));
    int32_t limit = m_.read_i32(e + L::needle::max_degrees_per_tick);
    // The first update jumps straight to the target, and later ones go through rate_limited_angle
    // with the module's max_degrees_per_tick.
    d.angle = d.has_angle ? rate_limited_angle(d.angle, target, limit) : target;
    d.has_angle = true;
  } else if (d.kind->kind == ElementKind::string) {
    namespace S = L::string_element;
    uint32_t cb = m_.read_u32(e + S::text_callback);
    if (cb != 0) {
      uint32_t words[2];
      // The source variable's double is split into two 32-bit words and passed as the callback's
      // argument.
      push_double(var_value(e + S::source_vars), words);
      double raw =
          m_.call_double(cb, {words[0], words[1]}, [&] { return "text callback of " + kind_name(e); });
      // Guards are checked at once, so an overrun fails naming this text callback before anything
      // is logged.
      check_text_guards(e, d);
      log_callback(e, "text", raw);
      if (boundary_ != nullptr) {
        // The logged bytes are the whole buffer, including anything after the first NUL.
        std::string buffer(d.text_buffer_size, '\0');
        m_.read(d.text_buffer, buffer.data(), buffer.size());
        boundary_->push_back({.kind = BoundaryEvent::Kind::text, .address = e, .bytes = buffer});
      }
    }
    // The read stops at the buffer's size, then the text is cut to the installed char_count.
    std::string raw = m_.read_cstring(d.text_buffer, d.text_buffer_size);
    if (raw.size() > size_t(d.char_count)) raw.resize(size_t(d.char_count));
    d.text = raw;
  }
}

void ElementEngine::check_text_guards(uint32_t e, const ElementData& d) const {
  // A zero buffer address means the element has no text buffer.
  if (d.text_buffer == 0) return;
  uint8_t before[text_guard_size], after[text_guard_size];
  m_.read(d.text_buffer - text_guard_size, before, text_guard_size);
  m_.read(d.text_buffer + d.text_buffer_size, after, text_guard_size);
  auto intact = [](const uint8_t* g) {
    return std::all_of(g, g + text_guard_size, [](uint8_t b) { return b == text_guard_byte; });
  };
  if (!intact(before) || !intact(after))
    fail("text callback of " + kind_name(e) + " wrote past its " +
         std::to_string(d.text_buffer_size) + "-byte text buffer");
}

std::vector<ElementState> ElementEngine::plot(uint32_t root) {
  std::vector<ElementState> states;
  for (const Node& n : walk(root)) states.push_back(state_of(n, data(n.address)));
  return states;
}

ElementState ElementEngine::state_of(const Node& n, ElementData& d) const {
  namespace E = L::element;
  uint32_t e = n.address;
  ElementState s;
  s.kind = d.kind->kind;
  s.address = e;
  s.depth = n.depth;
  s.resource_id = m_.read_u32(e + E::resource_id);
  s.draw_flags = m_.read_u32(e + E::draw_flags);
  const uint32_t actions = active_actions(e);
  // An element is hidden by its draw flag or by an active hide failure.
  s.hidden = (s.draw_flags & L::draw_flag::hidden) != 0 ||
             has_action(actions, L::failure_action::hide);
  s.black_transparent = (s.draw_flags & L::draw_flag::black_transparent) != 0;
  s.failed = has_action(actions, L::failure_action::flag);
  PointD position{double(m_.read_i32(e + E::position)),
                  double(m_.read_i32(e + E::position + 4))};
  PointD offset{double(m_.read_i32(e + E::image_offset)),
                double(m_.read_i32(e + E::image_offset + 4))};
  // Pictures are placed at the position minus image_offset.
  auto placed = [&](uint32_t picture, PointD at) {
    return PlacedState{picture, {at.x - offset.x, at.y - offset.y}};
  };
  // The axes in the kind's row order: x, y, rotation, or the value.
  const double* axes = d.axes;
  switch (d.kind->type) {
    case E::type_static:
      s.detail = placed(s.resource_id, position);
      break;
    case E::type_needle:
      s.detail = NeedleState{s.resource_id, d.angle, position, offset,
                             needle_transform(position, offset, d.angle)};
      break;
    case E::type_string: {
      namespace S = L::string_element;
      StringState t;
      t.text = d.text;
      t.box_top_left = position;
      t.box_width = m_.read_i32(e + S::box_width);
      t.box_height = m_.read_i32(e + S::box_height);
      t.foreground_colour = m_.read_u32(e + S::foreground_colour);
      t.background_colour = m_.read_u32(e + S::background_colour);
      t.highlight_colour = m_.read_u32(e + S::highlight_colour);
      char face[S::font_face_size + 1] = {};
      m_.read(e + S::font_face, face, S::font_face_size);
      t.font_face = printable_module_text(face);
      t.font_weight = m_.read_i32(e + S::font_weight);
      t.font_charset = m_.read_i32(e + S::font_charset);
      t.text_format = m_.read_u32(e + S::text_format);
      t.char_count = d.char_count;  // as installed: the module may change its copy
      s.detail = t;
      break;
    }
    case E::type_slider: {
      double xs = m_.read_f64(e + L::slider::x_scale);
      double ys = m_.read_f64(e + L::slider::y_scale);
      // Each axis value is scaled and added to the position: value 2 with x_scale 10 moves the
      // picture 10 units right per unit of value, 20 in all.
      s.detail = placed(s.resource_id, {position.x + finite_or_zero(axes[0] * xs),
                                        position.y + finite_or_zero(axes[1] * ys)});
      break;
    }
    case E::type_icon: {
      int32_t count = m_.read_i32(e + L::icon::picture_count);
      // The axis is rounded to a picture index: 0 gives the first picture, 1 the second when count
      // allows, and anything else gives 0, which draws nothing.
      double k = std::round(axes[0]);
      uint32_t picture = 0;  // an index with no picture draws nothing
      if (k == 0 && count >= 1) picture = s.resource_id;
      if (k == 1 && count >= 2) picture = s.resource_id + L::second_picture_offset;
      s.detail = placed(picture, position);
      break;
    }
    case E::type_moving_image: {
      namespace M = L::moving_image;
      MovingImageState mi;
      // Both the strip and the window must be installed, or the element fails.
      const auto [strip, window] = picture_pair(e, s.resource_id, "strip or window");
      mi.strip = s.resource_id;
      mi.window = s.resource_id + L::second_picture_offset;
      mi.window_top_left = position;
      mi.window_width = window->width;
      mi.window_height = window->height;
      auto offset_along = [&](double v, uint32_t min_field, uint32_t max_field,
                              int strip_len, int window_len) {
        return moving_image_offset(v, m_.read_f64(e + min_field),
                                   m_.read_f64(e + max_field), strip_len,
                                   window_len);
      };
      mi.strip_offset = {
          offset_along(axes[0], M::x_min, M::x_max, strip->width, window->width),
          offset_along(axes[1], M::y_min, M::y_max, strip->height, window->height)};
      s.detail = mi;
      break;
    }
    case E::type_sprite: {
      namespace S = L::sprite;
      SpriteState sp;
      sp.texture = s.resource_id;
      sp.mask = s.resource_id + L::second_picture_offset;
      sp.mask_top_left = position;
      sp.turning_point = offset;
      // Shift and rotation are axis values times the module's scale fields, and non-finite
      // products become 0.
      sp.shift = {finite_or_zero(axes[0] * m_.read_f64(e + S::x_scale)),
                  finite_or_zero(axes[1] * m_.read_f64(e + S::y_scale))};
      sp.rotation_ccw_degrees = finite_or_zero(axes[2] * m_.read_f64(e + S::rotation_scale));
      sp.texture_scale_x = finite_or_zero(m_.read_f32(e + S::texture_scale));
      sp.texture_scale_y = finite_or_zero(m_.read_f32(e + S::texture_scale + 4));
      sp.texture_centre = {double(m_.read_i32(e + S::texture_centre)),
                           double(m_.read_i32(e + S::texture_centre + 4))};
      const Image* texture = picture_pair(e, s.resource_id, "texture or mask").first;
      // The texture's own centre is its half-size, which the transform maps onto the background
      // through scale, shift and rotation about the turning point.
      sp.texture_to_background = sprite_transform(
          {texture->width / 2.0, texture->height / 2.0}, sp.texture_scale_x,
          sp.texture_scale_y, sp.shift, sp.rotation_ccw_degrees, sp.turning_point);
      s.detail = sp;
      break;
    }
  }
  return s;
}

// The two installed pictures of a moving image or sprite: resource_id and
// its second picture.
std::pair<const Image*, const Image*> ElementEngine::picture_pair(uint32_t e, uint32_t id,
                                                                 const char* names) const {
  const Image* first = image(id);
  const Image* second = image(id + L::second_picture_offset);
  // A missing picture stops the module and names the pair it expected.
  if (first == nullptr || second == nullptr)
    fail(element_name(e) + " has no installed " + names + " picture");
  return {first, second};
}

void ElementEngine::kill(uint32_t root) {
  refuse_while_updating("element_list_kill");
  // Elements that were never installed are skipped, and the text blocks stay in `text_blocks_` for
  // a later install to reuse.
  for (const Node& n : walk(root)) {
    auto it = elements_.find(n.address);
    if (it == elements_.end()) continue;
    if (it->second.kind->kind == ElementKind::static_image)
      module_u32(n.address + L::element::installed_image, 0);
    if (it->second.kind->kind == ElementKind::string)
      module_u32(n.address + L::string_element::text_buffer, 0);
    elements_.erase(it);
  }
}

}  // namespace gh
