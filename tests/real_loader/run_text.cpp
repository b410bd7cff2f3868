/*
 * Turns one run of a gauge into a line-per-fact text transcript, and reads the request files that
 * describe such runs. run_text drives the gauge through install, initialize, the requested frames,
 * optional pokes after the first frame, clicks and kill. After each step it appends the boundary
 * crossings logged during the step, the module data words that changed, and any fault. Addresses
 * are written relative to the module ("m+") or to host memory ("host+"), and doubles are written
 * as raw bits. This lets transcripts from two hosts that load the module at different places be
 * compared line by line. parse_requests reads the same directives that request_lines writes.
 */
#include "tests/real_loader/run_text.h"
#include "tests/real_loader/hex_digits.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <variant>

namespace real_loader {

namespace {

// Negative values recurse on their magnitude with a leading minus. Digits are prepended least
// significant first, so dec(-305) builds "5", "05", "305" and returns "-305". The do-while makes
// zero give "0".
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
    // The quote and the backslash are escaped too, so the closing quote is the only bare one on
    // the line. For example, a newline byte comes out as \x followed by its two hex digits.
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') out += char(c);
    else out += "\\x" + hex(c, 2);
  }
  return out + "\"";
}

// Coordinates go through bits, so the exact double is recorded rather than a rounded decimal.
std::string point(const char* name, gh::PointD p) {
  return std::string(" ") + name + "=(" + bits(p.x) + "," + bits(p.y) + ")";
}

// Visitor over an element's detail variant, with one overload per state kind. std::visit needs an
// overload for every alternative, so each kind of detail must have one here.
struct Detail {
  std::string operator()(const gh::PlacedState& s) const {
    return " picture=" + hex32(s.picture) + point("top_left", s.top_left);
  }
  std::string operator()(const gh::NeedleState& s) const {
    return " picture=" + hex32(s.picture) + point("pivot", s.pivot_on_background) +
           point("pivot_in_bitmap", s.pivot_in_bitmap);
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
           point("texture_centre", s.texture_centre);
  }
};

}  // namespace

// Fixed widths keep columns aligned and make equal values give equal text.
std::string hex32(uint32_t v) { return hex(v, 8); }
std::string hex64(uint64_t v) { return hex(v, 16); }

// memcpy copies the double's bit pattern without an aliasing cast. For example, 1.0 gives "d:"
// followed by the 16 hex digits of 0x3FF0000000000000.
std::string bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return "d:" + hex(b, 16);
}

// Writes the directives in a fixed order: vars, failures, frames, clicks, pokes, then "run". A
// var's value is its 64-bit pattern in 16 hex digits, which is the form parse_requests reads back
// with bits64.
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
  for (auto [rva, value] : r.pokes) s += "poke " + dec(rva) + " " + dec(value) + "\n";
  return s + "run\n";
}

// The module test subtracts before comparing against the size, so base plus size is never computed
// and cannot wrap. With module_base 0x10000000 and size 0x8000, address 0x10002040 names as
// "m+00002040". The host range is half-open.
std::string AddressSpace::name(uint32_t a) const {
  if (a >= module_base && a - module_base < module_size) return "m+" + hex32(a - module_base);
  if (a >= host_begin && a < host_end) return "host+" + hex32(a - host_begin);
  return hex32(a);
}

// One line per element: common fields first, then the kind-specific detail produced by Detail.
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

// Only needles, sprites and moving images have geometry. Every other kind leaves g empty and gets
// no line. Matrix terms are printed in the order xx, yx, xy, yy, x0, y0.
std::string geometry_text(const std::vector<gh::ElementState>& elements,
                          const AddressSpace& space) {
  auto affine = [](const gh::Affine& a) {
    return " matrix=(" + bits(a.xx) + "," + bits(a.yx) + "," + bits(a.xy) + "," + bits(a.yy) + "," +
           bits(a.x0) + "," + bits(a.y0) + ")";
  };
  std::string s;
  for (const gh::ElementState& e : elements) {
    std::string g;
    if (const auto* n = std::get_if<gh::NeedleState>(&e.detail))
      g = " angle=" + bits(n->angle_degrees) + affine(n->bitmap_to_background);
    else if (const auto* t = std::get_if<gh::SpriteState>(&e.detail))
      g = affine(t->texture_to_background);
    else if (const auto* m = std::get_if<gh::MovingImageState>(&e.detail))
      g = point("offset", m->strip_offset);
    if (!g.empty())
      s += std::string("geometry ") + gh::element_kind_name(e.kind) + " at=" + space.name(e.address) + g + "\n";
  }
  return s;
}

}  // namespace real_loader

namespace real_loader {

namespace {

// Reads 4 bytes at any alignment in host byte order. The caller must make sure at + 4 does not
// exceed bytes.size().
uint32_t word_at(const std::string& bytes, size_t at) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

}  // namespace

// Walks a 32-bit PE image already in guest memory. The offset at 0x3C locates the NT headers, the
// section table follows the optional header, and the data directories start 96 bytes into the
// optional header.
ModuleData module_data(const gh::GuestMachine& m, uint32_t base) {
  ModuleData data;
  const uint32_t nt = base + m.read_u32(base + 0x3C);
  const uint32_t sections = m.read_u32(nt + 4) >> 16;  // after the 16-bit machine type
  // The low 16 bits of this word are the optional header's size, which places the section table.
  const uint32_t optional_size = m.read_u32(nt + 20) & 0xFFFF;
  const uint32_t optional = nt + 24;
  uint32_t table = optional + optional_size;
  for (uint32_t i = 0; i < sections; ++i, table += 40) {
    char name[9] = {};
    m.read(table, name, 8);
    const uint32_t virtual_size = m.read_u32(table + 8), rva = m.read_u32(table + 12);
    const uint32_t raw_size = m.read_u32(table + 16), characteristics = m.read_u32(table + 36);
    // A section with no virtual size falls back to its raw size. Sections that are empty either
    // way are skipped.
    const uint32_t size = virtual_size != 0 ? virtual_size : raw_size;
    if (size == 0) continue;
    const ModuleData::Section section{name, rva, size, m.read_u32(table + 20), raw_size};
    ((characteristics & 0x80000000u) != 0 ? data.writable : data.read_only).push_back(section);
  }
  // Import directory: 20-byte descriptors up to an empty one; each names the
  // slots (FirstThunk) the loader fills with the imported functions.
  const uint32_t imports = m.read_u32(optional + 96 + 8);
  for (uint32_t d = imports; imports != 0 && m.read_u32(base + d + 12) != 0; d += 20)
    for (uint32_t slot = m.read_u32(base + d + 16); m.read_u32(base + slot) != 0; slot += 4)
      data.import_slots.push_back(slot);
  // Sorted so that DataWatch::shown can use binary_search.
  std::sort(data.import_slots.begin(), data.import_slots.end());
  // Base relocations: blocks of {page RVA, block size, 16-bit entries};
  // type 3 (the high 4 bits) relocates the 32-bit word at page + offset.
  const uint32_t relocations = m.read_u32(optional + 96 + 5 * 8);
  const uint32_t relocations_size = m.read_u32(optional + 96 + 5 * 8 + 4);
  for (uint32_t at = 0; relocations != 0 && at + 8 <= relocations_size;) {
    const uint32_t page = m.read_u32(base + relocations + at);
    const uint32_t size = m.read_u32(base + relocations + at + 4);
    // A block smaller than its own header would make `at` stop advancing, so the walk ends there.
    if (size < 8) break;
    for (uint32_t e = 8; e + 2 <= size; e += 2) {
      // Reads a 32-bit word and keeps the low 16 bits, which on the little-endian guest is the
      // entry at that offset. Padding entries of type 0 are ignored.
      const uint32_t entry = m.read_u32(base + relocations + at + e) & 0xFFFF;
      if ((entry >> 12) == 3) data.pointer_sites.push_back(page + (entry & 0xFFF));
    }
    at += size;
  }
  std::sort(data.pointer_sites.begin(), data.pointer_sites.end());
  return data;
}

namespace {

// The sections' words as one host left them, and what changed. A word the
// loader relocates is shown relative to the module ("m+OFFSET"), an import
// slot as "import", a word pointing into the host memory handed out so far
// as "host+OFFSET", any other word as it is: so the two hosts' texts agree
// wherever the module's data does, wherever each loader put it. A section
// whose size is no multiple of 4 ends in a shorter "word" of its last
// bytes. Read-only sections are kept as loaded and must stay so.
class DataWatch {
 public:
  // The snapshot taken here is the baseline for all three reports. g and file are held by
  // reference and must outlive the watch.
  DataWatch(const GaugeUnderTest& g, const std::string& file)
      : g_(g), file_(file), data_(module_data(g.machine(), g.address_space().module_base)) {
    last_ = read_all(data_.writable);
    read_only_ = read_all(data_.read_only);
  }

  // "load .data+00000010 m+00002040" for each word of any section the
  // loader and the module's start left different from the file.
  std::string loaded() const {
    std::string s = loaded(data_.writable, last_);
    return s + loaded(data_.read_only, read_only_);
  }

  // "write .data+00000010 m+00002040" for each word changed since last time.
  std::string changes() {
    // now and last_ line up by index because the section list never changes. Storing now
    // afterwards makes each call report only what changed since the previous call.
    const AddressSpace space = g_.address_space();
    std::vector<std::string> now = read_all(data_.writable);
    std::string s;
    for (size_t n = 0; n < now.size(); ++n) {
      const ModuleData::Section& section = data_.writable[n];
      for (uint32_t at = 0; at < now[n].size(); at += 4) {
        // std::string::compare clamps the length, so a short tail is compared over just its
        // remaining bytes.
        if (now[n].compare(at, 4, last_[n], at, 4) == 0) continue;
        s += "write " + section.name + "+" + hex32(at) + " " + shown(section.rva + at, now[n], at, space) + "\n";
      }
    }
    last_ = std::move(now);
    return s;
  }

  // "read-only changed .rdata+00000010" for each word of a read-only
  // section that differs from what the loader left.
  std::string read_only_changes() const {
    // read_only_ is never refreshed, so each call reports every difference accumulated since load.
    std::vector<std::string> now = read_all(data_.read_only);
    std::string s;
    for (size_t n = 0; n < now.size(); ++n)
      for (uint32_t at = 0; at < now[n].size(); at += 4)
        if (now[n].compare(at, 4, read_only_[n], at, 4) != 0)
          s += "read-only changed " + data_.read_only[n].name + "+" + hex32(at) + "\n";
    return s;
  }

 private:
  std::string loaded(const std::vector<ModuleData::Section>& sections,
                     const std::vector<std::string>& words) const {
    const AddressSpace space = g_.address_space();
    // Names file words against the image base recorded in the file (the optional header's field 52
    // bytes past the NT headers), with an empty host range. A word the loader only rebased then
    // names the same on both sides and is not reported. For example, file 0x10002040 with base
    // 0x10000000, loaded as 0x00402040 at 0x00400000, gives m+00002040 both times.
    const AddressSpace preferred{file_word(file_word(0x3C) + 52), space.module_size, 0, 0};
    std::string s;
    for (size_t n = 0; n < words.size(); ++n) {
      const ModuleData::Section& section = sections[n];
      // Bytes past the section's raw data or past the end of the file count as zero.
      std::string file(words[n].size(), '\0');
      for (uint32_t at = 0; at < file.size() && at < section.file_size; ++at)
        if (size_t(section.file_offset) + at < file_.size()) file[at] = file_[section.file_offset + at];
      for (uint32_t at = 0; at < words[n].size(); at += 4) {
        if (words[n].compare(at, 4, file, at, 4) == 0) continue;
        const std::string now = shown(section.rva + at, words[n], at, space);
        if (now != shown(section.rva + at, file, at, preferred))
          s += "load " + section.name + "+" + hex32(at) + " " + now + "\n";
      }
    }
    return s;
  }
  std::vector<std::string> read_all(const std::vector<ModuleData::Section>& sections) const {
    std::vector<std::string> words;
    const uint32_t base = g_.address_space().module_base;
    for (const ModuleData::Section& section : sections) {
      std::string bytes(section.size, '\0');
      g_.machine().read(base + section.rva, bytes.data(), bytes.size());
      words.push_back(std::move(bytes));
    }
    return words;
  }
  uint32_t file_word(uint32_t offset) const {
    // An offset whose word would run past the file reads as 0.
    return size_t(offset) + 4 <= file_.size() ? word_at(file_, offset) : 0;
  }
  // The word of `bytes` at `at`; a tail shorter than a word as its bytes.
  std::string shown(uint32_t rva, const std::string& bytes, uint32_t at, const AddressSpace& space) const {
    if (size_t(at) + 4 > bytes.size()) {
      std::string tail = "tail:";
      for (size_t i = at; i < bytes.size(); ++i) tail += hex(uint8_t(bytes[i]), 2);
      return tail;
    }
    const uint32_t w = word_at(bytes, at);
    const auto& imports = data_.import_slots;
    const auto& pointers = data_.pointer_sites;
    // Import slots are tested before relocation sites. A slot holds whatever function address the
    // host supplied, so only its role is comparable.
    if (std::binary_search(imports.begin(), imports.end(), rva)) return "import";
    if (std::binary_search(pointers.begin(), pointers.end(), rva)) return "m+" + hex32(w - space.module_base);
    if (w >= space.host_begin && w < space.host_end) return "host+" + hex32(w - space.host_begin);
    return hex32(w);
  }

  const GaugeUnderTest& g_;
  const std::string& file_;
  const ModuleData data_;
  std::vector<std::string> last_;
  std::vector<std::string> read_only_;  // as loaded
};

std::string words_text(const std::vector<uint32_t>& words, const AddressSpace& space) {
  std::string s;
  for (uint32_t w : words) s += " " + space.name(w);
  return s;
}

// Formats one logged boundary crossing. Only the text kind carries raw bytes.
std::string event_text(const gh::BoundaryEvent& e, const AddressSpace& space) {
  using K = gh::BoundaryEvent::Kind;
  switch (e.kind) {
    case K::service: return "call " + e.name + words_text(e.words, space) + "\n";
    case K::callback:
      return "callback " + e.name + " of " + space.name(e.address) + " -> d:" + hex64(e.bits) + "\n";
    case K::text: {
      std::string hex_bytes;
      for (unsigned char c : e.bytes) hex_bytes += hex(c, 2);
      // The quoted part stops at the first NUL. If there is none, find returns npos and the whole
      // buffer is quoted. The hex dump always covers every byte.
      return "text of " + space.name(e.address) + " " + quoted(e.bytes.substr(0, e.bytes.find('\0'))) +
             " bytes=" + hex_bytes + "\n";
    }
    case K::mouse_function:
      return "mouse function " + space.name(e.address) + words_text(e.words, space) + " -> " +
             hex32(uint32_t(e.bits)) + "\n";
    case K::gauge_callback:
      return "gauge callback" + words_text(e.words, space) + "\n";
  }
  // Reached only for a kind value that none of the cases names.
  return "";
}

}  // namespace

// Copies the request's variables and failure flags into the host environment.
void prepare_environment(gh::HostEnvironment& env, const RunRequest& request) {
  for (auto [n, v] : request.vars) env.set_var(n, v);
  for (uint32_t k : request.failures) env.set_failure(k, true);
}

namespace {

// A host's message with every "0x..." number in it named as an address
// (the two hosts' addresses differ).
std::string with_addresses_named(const std::string& message, const AddressSpace& space) {
  std::string out;
  for (size_t at = 0; at < message.size();) {
    size_t end = at + 2;
    while (message.compare(at, 2, "0x") == 0 && end < message.size() &&
           ((message[end] >= '0' && message[end] <= '9') || (message[end] >= 'A' && message[end] <= 'F')))
      ++end;
    // Only "0x" followed by 1 to 8 uppercase hex digits is replaced. For example, "at 0x10002040"
    // with module_base 0x10000000 becomes "at m+00002040". Anything else, including a longer run
    // of digits, is copied one character at a time.
    if (end > at + 2 && end - at <= 10) {
      uint32_t v = 0;
      for (size_t i = at + 2; i < end; ++i) v = v * 16 + uint32_t(message[i] <= '9' ? message[i] - '0' : message[i] - 'A' + 10);
      out += space.name(v);
      at = end;
    } else {
      out += message[at++];
    }
  }
  return out;
}

std::string fault_text(const GaugeUnderTest& g, const AddressSpace& space) {
  // A CPU fault takes precedence over the gauge's own fault message. Only memory-access kinds
  // carry an accessed address worth naming.
  if (const std::optional<gh::CpuFault>& f = g.machine().cpu_fault()) {
    std::string s = "fault cpu " + f->kind;
    if (f->kind == "read" || f->kind == "write" || f->kind == "execute") s += " of " + space.name(f->address);
    return s + " at " + space.name(f->eip) + " in " + with_addresses_named(f->routine, space) + "\n";
  }
  return "fault " + with_addresses_named(g.fault(), space) + "\n";
}

}  // namespace

std::string run_text(GaugeUnderTest& g, gh::HostEnvironment& env, const RunRequest& request,
                     const std::string& file) {
  // The log is attached for the whole run and detached before returning.
  gh::BoundaryLog log;
  g.set_boundary_log(&log);
  DataWatch data(g, file);
  std::string s = "state " + request.label + "\n" + data.loaded();
  // What a step left: its crossings, the words it changed, its fault.
  auto step = [&](const std::string& name, bool ok) {
    const AddressSpace space = g.address_space();
    s += "step " + name + "\n";
    for (const gh::BoundaryEvent& e : log) s += event_text(e, space);
    // Clearing the log after each step ties every crossing to the step that made it.
    log.clear();
    s += data.changes();
    if (!ok) s += fault_text(g, space);
    return ok;
  };
  auto plotted = [&] {
    s += elements_text(g.elements(), g.address_space());
    s += geometry_text(g.elements(), g.address_space());
  };
  // The && short-circuits, so initialize runs only after a successful install. A failed step stops
  // all later steps.
  bool running = step("install", g.install()) && step("initialize", g.initialize());
  for (int i = 0; running && i < request.frames; ++i) {
    running = step("frame", g.frame());
    // Pokes are applied once, after the first successful frame, at module_base plus each offset.
    if (i == 0 && running && !request.pokes.empty()) {
      const uint32_t base = g.address_space().module_base;
      for (auto [rva, value] : request.pokes) g.poke(base + rva, value);
      s += "poked\n";
    }
  }
  if (running) plotted();
  for (size_t i = 0; running && i < request.clicks.size(); ++i) {
    auto [x, y] = request.clicks[i];
    gh::ClickResult c = g.click(x, y);
    s += "click " + dec(x) + " " + dec(y) + " inside=" + dec(c.inside_gauge) + " hit=" +
         dec(c.hit) + " help=" + hex32(c.help_id) + " cursor=" + dec(c.cursor) + " event=" +
         hex32(c.event_sent) + " function=" + dec(c.function_called) + " result=" +
         hex32(c.function_result) + "\n";
    // click returns no success flag, so an empty fault message stands for success. Each click is
    // followed by a frame so its effects are drawn.
    running = step("click", g.fault().empty()) && step("frame", g.frame());
    if (running) plotted();
  }
  if (running) step("kill", g.kill());
  // Read-only changes and key events are appended even when the run stopped early.
  s += data.read_only_changes();
  g.set_boundary_log(nullptr);
  for (const gh::KeyEvent& e : env.key_events())
    s += "event " + hex32(e.event_id) + " " + hex32(e.value) + "\n";
  return s;
}

// Directives accumulate into one request until "run" stores a copy and starts afresh. Directives
// after the last "run" are not returned. A trailing CR is stripped and blank lines are skipped.
RequestFile parse_requests(const std::string& text) {
  RequestFile file;
  RunRequest current;
  size_t pos = 0;
  int line_number = 0;
  auto bad = [&](const std::string& word) {
    return std::runtime_error("request line " + dec(line_number) + ": bad number " + word);
  };
  // Unsigned digits in `base`, at most `digits` of them.
  auto digits_of = [&](const std::string& word, int base, size_t digits) -> uint64_t {
    if (word.empty()) throw std::runtime_error("request line " + dec(line_number) + ": missing number");
    if (word.size() > digits) throw bad(word);
    uint64_t v = 0;
    for (char c : word) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (d >= base) throw bad(word);
      v = v * uint64_t(base) + uint64_t(d);
    }
    return v;
  };
  // Sixteen hex digits fill exactly 64 bits, so v cannot overflow.
  auto bits64 = [&](const std::string& word) { return digits_of(word, 16, 16); };
  auto count = [&](const std::string& word) {
    uint64_t v = digits_of(word, 10, 10);
    if (v > 0xFFFFFFFFull) throw bad(word);
    return uint32_t(v);
  };
  auto integer = [&](const std::string& word) {
    bool minus = !word.empty() && word[0] == '-';
    uint64_t v = digits_of(minus ? word.substr(1) : word, 10, 10);
    // The asymmetric limit accepts -2147483648 but rejects 2147483648.
    if (v > (minus ? 0x80000000ull : 0x7FFFFFFFull)) throw bad(word);
    return minus ? int(-int64_t(v)) : int(v);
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
    // first runs up to the next space, and second keeps everything after it. So "click 10 -5"
    // gives "10" and "-5". "module" and "state" take the whole rest, so labels may contain spaces.
    std::string first = rest.substr(0, rest.find(' '));
    std::string second = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
    if (word == "module") file.module = rest;
    else if (word == "state") current.label = rest;
    else if (word == "var") {
      // The value is the double's raw bit pattern, matching what request_lines writes.
      uint64_t b = bits64(second);
      double v;
      std::memcpy(&v, &b, sizeof v);
      current.vars.emplace_back(count(first), v);
    } else if (word == "failure") current.failures.push_back(count(rest));
    else if (word == "frames") current.frames = integer(rest);
    else if (word == "click") current.clicks.emplace_back(integer(first), integer(second));
    else if (word == "poke") current.pokes.emplace_back(count(first), count(second));
    else if (word == "run") {
      file.runs.push_back(current);
      current = RunRequest{};
    } else throw std::runtime_error("request line " + dec(line_number) + ": unknown directive " + word);
  }
  return file;
}

}  // namespace real_loader
