/*
 * Parses a panel configuration text into windows and their gauge placements, and reads that text
 * from disk. The Parser walks the text line by line, keeping a pointer to the current [WindowNN]
 * section; a window is closed, checked for a size and for its gauge numbering, when the next
 * section header or the end of the text arrives. Hard errors throw PanelConfigError as "path:line:
 * what", while softer problems become entries in the config's warnings. The parser also keeps the
 * most decimal places of any number it reads. load_panel_config parses first, then gives windows
 * without size_mm the size of their background picture.
 */
#include "host/panel/panel_config.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstdint>
#include <set>
#include <sstream>

#include "host/panel/background_picture.h"
#include "host/panel/text_fields.h"
#include "host/pe/file_check.h"
#include "host/runtime/module_text.h"

namespace gh {
namespace {

// A window with more gauge lines than this fails to parse rather than being cut short.
constexpr size_t max_gauges_per_window = 64;
// 1 MiB, the limit the message in read_panel_file names.
constexpr uintmax_t max_panel_file_size = 1 << 20;

// Needs at least one character after the prefix, all digits, with the prefix in any letter case:
// "Window00" and "window7" pass, "Window" and "Window0a" do not.
bool is_window_section(const std::string& name) {
  if (name.size() <= 6 || !iequals(name.substr(0, 6), "window")) return false;
  for (size_t i = 6; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Same rule as is_window_section with the "gauge" prefix: "gauge01" passes, "gauges" and "gauge"
// do not.
bool is_gauge_key(const std::string& key) {
  if (key.size() <= 5 || !iequals(key.substr(0, 5), "gauge")) return false;
  for (size_t i = 5; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return true;
}

class Parser {
 public:
  explicit Parser(const std::string& path) : path_(path) {}

  // Always throws. Line numbers are counted from 1, because parse increments its counter before
  // handling each line.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw PanelConfigError(without_control_characters(
        path_ + ":" + std::to_string(line) + ": " + what));
  }

  // Positions and sizes in design units (millimetres): a window of 100 m
  // is more than any panel needs and keeps every later product finite.
  static constexpr double max_extent = 1e5;

  // A zero or negative value fails only when `positive` is set. The range check comes after the
  // sign check, so "-200000" for a width reports the sign and not the range.
  double number(const std::string& text, int line, const char* what,
                bool positive) {
    decimals_ = std::max(decimals_, decimals_of(text));
    auto value = parse_number(text);
    if (!value) fail(line, std::string("bad ") + what + " '" + text + "'");
    if (positive && *value <= 0)
      fail(line, std::string(what) + " must be greater than 0");
    if (std::fabs(*value) > max_extent)
      fail(line, std::string(what) + " " + text + " is outside -100000..100000");
    return *value;
  }

  // A module is named by its file name in the gauges folder, without
  // ".gau": never a path, so a panel file cannot load code from elsewhere.
  void check_module_name(const std::string& name, int line) const {
    check_file_name(name, line, "module '" + name + "' is not a file name in the gauges folder");
  }

  // A name of a file in one folder: never a path, so a panel file cannot
  // make the host read from elsewhere.
  void check_file_name(const std::string& name, int line, const std::string& refusal) const {
    // Rejects control bytes, DEL, both slash kinds and ':', so the name cannot step out of its
    // folder. An empty name, "." and "..", or a name over 200 bytes is refused too.
    const bool bad_byte = std::any_of(name.begin(), name.end(), [](unsigned char c) {
      return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':';
    });
    if (name.empty() || name == "." || name == ".." || bad_byte || name.size() > 200)
      fail(line, refusal);
  }

  // Decimal places a number is written with ("248.05": 2, "1e-3": 3).
  static int decimals_of(const std::string& text) {
    // Digits after the dot are counted up to the exponent, then the exponent is subtracted:
    // "1.5e2" gives 1 - 2 = -1, clamped to 0, and "1e-3" gives 0 - (-3) = 3.
    const size_t dot = text.find('.');
    const size_t e = text.find_first_of("eE");
    int places = 0;
    if (dot != std::string::npos)
      for (size_t i = dot + 1; i < text.size() && i != e; ++i)
        places += std::isdigit(static_cast<unsigned char>(text[i])) ? 1 : 0;
    if (e != std::string::npos) places -= std::atoi(text.c_str() + e + 1);
    return std::clamp(places, 0, 6);
  }

  GaugePlacement gauge_line(const std::string& key, const std::string& value,
                            int line) {
    // The first '!' splits module from gauge, so the gauge name may itself hold a '!'. Both parts
    // are trimmed after the bang check, so " !x" passes that check but then fails as an empty
    // module name. `was` starts as the key, marking the gauge as already present in the text.
    auto fields = split_fields(value, ',');
    if (fields.size() < 3 || fields.size() > 5)
      fail(line, "expected 'module!gauge, x, y[, width[, height]]' for " + key);
    auto bang = fields[0].find('!');
    if (bang == std::string::npos || bang == 0 || bang + 1 == fields[0].size())
      fail(line, "expected 'module!gauge' but found '" + fields[0] + "'");
    GaugePlacement g;
    g.key = key;
    g.was = key;
    g.line = line;
    g.module = trim(fields[0].substr(0, bang));
    g.gauge = trim(fields[0].substr(bang + 1));
    check_module_name(g.module, line);
    g.x = number(fields[1], line, "x", false);
    g.y = number(fields[2], line, "y", false);
    if (fields.size() > 3) g.width = number(fields[3], line, "width", true);
    if (fields.size() > 4) g.height = number(fields[4], line, "height", true);
    return g;
  }

  // Keys a window section has besides gaugeNN: read (size_mm, file,
  // position, visible, ident) or kept for the host that reads them.
  static bool known_window_key(const std::string& key) {
    // Compared without regard to letter case; any key in a window section that matches none of
    // these, and is not size_mm or gaugeNN, gets a warning.
    static const char* const keys[] = {
        "size_mm", "file", "file_640", "file_800", "file_1024", "file_1280", "file_1600",
        "position", "visible", "ident", "window_size_ratio", "window_pos", "window_size",
        "background_color", "nomenu", "zorder", "sizeable", "child_3d", "child_window",
        "always_visible", "type", "render_3d_window", "render_3d_window_default",
        "no_luminous", "alpha_blend", "transparent", "hidden", "locked", "draggable",
        "gauge_window", "window_title"};
    for (const char* k : keys)
      if (iequals(key, k)) return true;
    return false;
  }

  void warn(PanelConfig& config, int line, const std::string& what) const {
    config.warnings.push_back(without_control_characters(
        path_ + ":" + std::to_string(line) + ": " + what));
  }

  // A gap or a repeat in a window's gaugeNN numbers. A host reads gauge00,
  // gauge01, ... up to the first missing number: the gauges numbered past
  // a gap are not loaded, here as there (the one home of that rule).
  void check_numbering(PanelConfig& config, PanelWindow& window) const {
    // Numbers are read after the five-letter prefix, so "gauge1" and "gauge01" are both 1 and the
    // later one is reported as a repeat. Because the map keeps each number once, a repeat does not
    // create a gap by itself.
    std::map<long, const GaugePlacement*> seen;
    for (const GaugePlacement& g : window.gauges) {
      const long number = std::strtol(g.key.c_str() + 5, nullptr, 10);
      if (auto [it, fresh] = seen.emplace(number, &g); !fresh)
        warn(config, g.line,
             g.key + " repeats gauge number " + std::to_string(number) + " of " +
                 it->second->key + " (line " + std::to_string(it->second->line) + ")");
    }
    // Walks the numbers in ascending order and stops at the first gap, reporting only that one.
    // For gauge00, gauge01, gauge03, gauge04, 3 arrives when 2 is expected, so gauge03 and gauge04
    // are marked not loaded. If gauge00 is absent, every gauge of the window is left out.
    long expected = 0;
    for (const auto& [number, g] : seen) {
      if (number != expected) {
        char missing[32];
        std::snprintf(missing, sizeof missing, "gauge%02ld", expected);
        size_t left_out = 0;
        for (GaugePlacement& p : window.gauges)
          if (std::strtol(p.key.c_str() + 5, nullptr, 10) >= number) {
            p.loaded = false;
            ++left_out;
          }
        warn(config, g->line,
             "no " + std::string(missing) + " before " + g->key + ": " +
                 (left_out == 1 ? g->key + " is"
                                : g->key + " and " + std::to_string(left_out - 1) +
                                      " gauge(s) after it are") +
                 " not loaded (a host reads gauges up to the first missing number)");
        return;
      }
      ++expected;
    }
  }

  PanelConfig parse(const std::string& text) {
    PanelConfig config;
    config.path = path_;
    config.text = text;
    if (text.size() >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                             (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF)))
      fail(1, "the file is UTF-16; save it as ANSI or UTF-8");
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    PanelWindow* window = nullptr;
    bool in_titles = false;
    std::map<long, std::string> titles;
    std::set<std::string> keys, sections;
    bool has_size = false;
    // Called before the next window is pushed, and at the end of the text. push_back can move the
    // vector's elements, so `window` must not be used after another window is added. A window
    // needs either size_mm or file=.
    auto close_window = [&]() {
      if (!window) return;
      if (!has_size && window->background.empty())
        fail(window->line, window->name + " has no size_mm");
      check_numbering(config, *window);
    };
    while (std::getline(in, raw)) {
      ++line;
      // Only a mark at the very start of the first line is removed.
      if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);  // UTF-8 mark
      std::string s = trim(strip_comment(raw));
      if (s.empty()) continue;
      if (s.front() == '[') {
        if (s.back() != ']') fail(line, "unterminated section header");
        std::string name = trim(s.substr(1, s.size() - 2));
        close_window();
        window = nullptr;
        // Section names must be unique across the whole file, ignoring case, for every section and
        // not just window sections.
        if (!sections.insert(lower(name)).second)
          fail(line, "duplicate section [" + name + "]");
        in_titles = iequals(name, "window titles");
        if (is_window_section(name)) {
          config.windows.push_back({.name = name, .gauges = {}, .line = line});
          window = &config.windows.back();
          keys.clear();
          has_size = false;
        }
        continue;
      }
      auto eq = s.find('=');
      // Runs before the window check, so every non-blank, non-comment line in any section must be
      // a header or contain '='.
      if (eq == std::string::npos) fail(line, "expected 'key=value'");
      std::string key = trim(s.substr(0, eq));
      std::string value = trim(s.substr(eq + 1));
      // Titles are keyed by the number after "Window", so "Window1=" names the window [Window01].
      if (in_titles && is_window_section(key)) {
        titles[std::strtol(key.c_str() + 6, nullptr, 10)] = value;
        continue;
      }
      if (!window) continue;  // other sections of an aircraft's panel file
      // Duplicate keys are found ignoring case; the key set is cleared at each window header.
      if (!keys.insert(lower(key)).second)
        fail(line, "duplicate key " + key + " in [" + window->name + "]");
      if (iequals(key, "size_mm")) {
        auto f = split_fields(value, ',');
        if (f.size() != 2) fail(line, "expected size_mm=W,H");
        window->width = number(f[0], line, "window width", true);
        window->height = number(f[1], line, "window height", true);
        window->size_line = line;
        has_size = true;
      } else if (is_gauge_key(key)) {
        if (window->gauges.size() >= max_gauges_per_window)
          fail(line, "more than " + std::to_string(max_gauges_per_window) +
                         " gauges in [" + window->name + "]");
        window->gauges.push_back(gauge_line(key, value, line));
      } else if (iequals(key, "file") || (iequals(key, "file_1024") && !window->background_line)) {
        check_picture_name(value, line);
        window->background = value;
        window->background_line = line;
      } else if (iequals(key, "position")) {
        window->position = value;
      } else if (iequals(key, "visible")) {
        window->visible = value;
      } else if (iequals(key, "ident")) {
        window->ident = value;
      } else if (!known_window_key(key)) {
        warn(config, line, "unknown key '" + key + "' in [" + window->name + "]");
      }
    }
    close_window();
    // Reports the last line read, since no single line is at fault.
    if (config.windows.empty())
      fail(line, "no [WindowNN] section");
    config.decimals = decimals_;
    for (PanelWindow& w : config.windows) {
      auto title = titles.find(std::strtol(w.name.c_str() + 6, nullptr, 10));
      if (title != titles.end()) w.title = title->second;
    }
    return config;
  }

  // A background picture is named by its file name beside the panel file.
  void check_picture_name(const std::string& name, int line) const {
    check_file_name(name, line, "background picture '" + name +
                                    "' is not a file name in the panel file's folder");
  }

 private:
  std::string path_;
  int decimals_ = 0;
};

}  // namespace

PanelConfig parse_panel_config(const std::string& text,
                               const std::string& path) {
  return Parser(path).parse(text);
}

namespace {

// A window without size_mm is as large as its background picture.
PanelConfig sized_by_backgrounds(PanelConfig config) {
  // close_window has already ensured that a window without size_mm has a background, so the path
  // here is never empty.
  for (PanelWindow& w : config.windows) {
    if (w.size_line) continue;
    const Image picture = read_background_picture(background_path(config, w));
    w.width = picture.width;
    w.height = picture.height;
  }
  return config;
}

}  // namespace

std::string read_panel_file(const std::string& path) {
  // The size limit is checked before any other problem is reported.
  FileBytes file = read_regular_file(path, max_panel_file_size);
  if (file.too_large) throw PanelConfigError(path + ": panel configuration larger than 1 MiB");
  if (!file.problem.empty()) throw PanelConfigError(path + ": " + file.problem);
  return std::move(file.bytes);
}

PanelConfig load_panel_config(const std::string& path) {
  return sized_by_backgrounds(parse_panel_config(read_panel_file(path), path));
}

std::string background_path(const PanelConfig& config, const PanelWindow& window) {
  if (window.background.empty()) return "";
  return (std::filesystem::path(directory_of(config.path)) / window.background).string();
}

std::string directory_of(const std::string& path) {
  // A bare name such as "panel.cfg" has an empty parent, which becomes ".".
  auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string panel_number(double value) {
  char text[64];
  // to_chars without a format gives the shortest text that reads back exactly: 150.0 gives "150"
  // and 20.5 gives "20.5". Negative zero is written as "0".
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "0";
  std::string out(text, end);
  return out == "-0" ? "0" : out;
}

}  // namespace gh
