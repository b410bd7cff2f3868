#include "tests/real_loader/run_text.h"
#include "tests/real_loader/hex_digits.h"

#include <cstring>
#include <stdexcept>
#include <variant>

namespace real_loader {

namespace {

std::string dec(int64_t v) {
  if (v < 0) return "-" + dec(-v);
  std::string s;
  do {
    s.insert(s.begin(), char('0' + v % 10));
    v /= 10;
  } while (v != 0);
  return s;
}

// Text bytes with everything outside printable ASCII (and the backslash)
// as \xHH, so a line stays one line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') out += char(c);
    else out += "\\x" + hex(c, 2);
  }
  return out + "\"";
}

std::string point(const char* name, gh::PointD p) {
  return std::string(" ") + name + "=(" + bits(p.x) + "," + bits(p.y) + ")";
}

std::string affine(const char* name, const gh::Affine& a) {
  return std::string(" ") + name + "=(" + bits(a.xx) + "," + bits(a.yx) + "," + bits(a.xy) +
         "," + bits(a.yy) + "," + bits(a.x0) + "," + bits(a.y0) + ")";
}

struct Detail {
  std::string operator()(const gh::PlacedState& s) const {
    return " picture=" + hex32(s.picture) + point("top_left", s.top_left);
  }
  std::string operator()(const gh::NeedleState& s) const {
    return " picture=" + hex32(s.picture) + " angle=" + bits(s.angle_degrees) +
           point("pivot", s.pivot_on_background) + point("pivot_in_bitmap", s.pivot_in_bitmap) +
           affine("map", s.bitmap_to_background);
  }
  std::string operator()(const gh::StringState& s) const {
    return " text=" + quoted(s.text) + point("box", s.box_top_left) + " size=" +
           dec(s.box_width) + "x" + dec(s.box_height) + " colours=" + hex32(s.foreground_colour) +
           "," + hex32(s.background_colour) + "," + hex32(s.highlight_colour) +
           " font=" + quoted(s.font_face) + "," + dec(s.font_weight) + "," + dec(s.font_charset) +
           " format=" + hex32(s.text_format) + " chars=" + dec(s.char_count);
  }
  std::string operator()(const gh::MovingImageState& s) const {
    return " strip=" + hex32(s.strip) + " window=" + hex32(s.window) +
           point("window_top_left", s.window_top_left) + " window_size=" +
           dec(s.window_width) + "x" + dec(s.window_height) + point("offset", s.strip_offset);
  }
  std::string operator()(const gh::SpriteState& s) const {
    return " texture=" + hex32(s.texture) + " mask=" + hex32(s.mask) +
           point("mask_top_left", s.mask_top_left) + point("turning_point", s.turning_point) +
           point("shift", s.shift) + " rotation=" + bits(s.rotation_ccw_degrees) +
           " scale=(" + bits(s.texture_scale_x) + "," + bits(s.texture_scale_y) + ")" +
           point("texture_centre", s.texture_centre) + affine("map", s.texture_to_background);
  }
};

}  // namespace

std::string hex32(uint32_t v) { return hex(v, 8); }
std::string hex64(uint64_t v) { return hex(v, 16); }

std::string bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return "d:" + hex(b, 16);
}

std::string request_lines(const RunRequest& r) {
  std::string s = "state " + r.label + "\n";
  for (auto [n, v] : r.vars) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    s += "var " + dec(n) + " " + hex(b, 16) + "\n";
  }
  for (uint32_t k : r.failures) s += "failure " + dec(k) + "\n";
  s += "frames " + dec(r.frames) + "\n";
  for (auto [x, y] : r.clicks) s += "click " + dec(x) + " " + dec(y) + "\n";
  return s + "run\n";
}

std::string AddressSpace::name(uint32_t a) const {
  if (a >= module_base && a - module_base < module_size) return "m+" + hex32(a - module_base);
  if (a >= host_begin && a < host_end) return "host";
  return hex32(a);
}

std::string elements_text(const std::vector<gh::ElementState>& elements,
                          const AddressSpace& space) {
  std::string s;
  for (const gh::ElementState& e : elements) {
    s += std::string("element ") + gh::element_kind_name(e.kind) + " at=" + space.name(e.address) +
         " id=" + hex32(e.resource_id) + " depth=" + dec(e.depth) + " flags=" +
         hex32(e.draw_flags) + " hidden=" + dec(e.hidden) + " black_transparent=" +
         dec(e.black_transparent) + " failed=" + dec(e.failed) + std::visit(Detail{}, e.detail) +
         "\n";
  }
  return s;
}

}  // namespace real_loader

namespace real_loader {

namespace {

std::string fault_line(const GaugeUnderTest& g) { return "fault " + g.fault() + "\n"; }

}  // namespace

void prepare_environment(gh::HostEnvironment& env, const RunRequest& request) {
  for (auto [n, v] : request.vars) env.set_var(n, v);
  for (uint32_t k : request.failures) env.set_failure(k, true);
}

std::string run_text(GaugeUnderTest& g, gh::HostEnvironment& env, const RunRequest& request) {
  const AddressSpace space = g.address_space();
  std::string s = "state " + request.label + "\n";
  bool running = g.install() && g.initialize();
  for (int i = 0; running && i < request.frames; ++i) running = g.frame();
  if (!running) return s + fault_line(g);
  s += elements_text(g.elements(), space);
  for (auto [x, y] : request.clicks) {
    gh::ClickResult c = g.click(x, y);
    s += "click " + dec(x) + " " + dec(y) + " inside=" + dec(c.inside_gauge) + " hit=" +
         dec(c.hit) + " help=" + hex32(c.help_id) + " cursor=" + dec(c.cursor) + " event=" +
         hex32(c.event_sent) + " function=" + dec(c.function_called) + " result=" +
         hex32(c.function_result) + "\n";
    if (!g.fault().empty() || !g.frame()) return s + fault_line(g);
    s += elements_text(g.elements(), space);
  }
  if (!g.kill()) return s + fault_line(g);
  for (const gh::ServiceCall& c : g.service_calls()) {
    s += "call " + c.name;
    for (uint32_t a : c.args) s += " " + space.name(a);
    s += "\n";
  }
  for (const gh::KeyEvent& e : env.key_events())
    s += "event " + hex32(e.event_id) + " " + hex32(e.value) + "\n";
  return s;
}

RequestFile parse_requests(const std::string& text) {
  RequestFile file;
  RunRequest current;
  size_t pos = 0;
  int line_number = 0;
  auto number = [&](const std::string& word, int base) -> uint64_t {
    if (word.empty()) throw std::runtime_error("request line " + dec(line_number) + ": missing number");
    uint64_t v = 0;
    for (char c : word) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (d >= base) throw std::runtime_error("request line " + dec(line_number) + ": bad number " + word);
      v = v * uint64_t(base) + uint64_t(d);
    }
    return v;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    std::string first = rest.substr(0, rest.find(' '));
    std::string second = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
    if (word == "module") file.module = rest;
    else if (word == "state") current.label = rest;
    else if (word == "var") {
      uint64_t b = number(second, 16);
      double v;
      std::memcpy(&v, &b, sizeof v);
      current.vars.emplace_back(uint32_t(number(first, 10)), v);
    } else if (word == "failure") current.failures.push_back(uint32_t(number(rest, 10)));
    else if (word == "frames") current.frames = int(number(rest, 10));
    else if (word == "click") current.clicks.emplace_back(int(number(first, 10)), int(number(second, 10)));
    else if (word == "run") {
      file.runs.push_back(current);
      current = RunRequest{};
    } else throw std::runtime_error("request line " + dec(line_number) + ": unknown directive " + word);
  }
  return file;
}

}  // namespace real_loader
