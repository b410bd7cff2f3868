#include "panel/panel_config.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "panel/text_fields.h"

namespace gh {
namespace {

bool is_window_section(const std::string& name) {
  if (name.size() <= 6 || !iequals(name.substr(0, 6), "window")) return false;
  for (size_t i = 6; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool is_gauge_key(const std::string& key) {
  if (key.size() <= 5 || !iequals(key.substr(0, 5), "gauge")) return false;
  for (size_t i = 5; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return true;
}

class Parser {
 public:
  explicit Parser(const std::string& path) : path_(path) {}

  [[noreturn]] void fail(int line, const std::string& what) const {
    throw PanelConfigError(path_ + ":" + std::to_string(line) + ": " + what);
  }

  double number(const std::string& text, int line, const char* what,
                bool positive) const {
    auto value = parse_number(text);
    if (!value) fail(line, std::string("bad ") + what + " '" + text + "'");
    if (positive && *value <= 0)
      fail(line, std::string(what) + " must be greater than 0");
    return *value;
  }

  GaugePlacement gauge_line(const std::string& key, const std::string& value,
                            int line) const {
    auto fields = split_fields(value, ',');
    if (fields.size() < 3 || fields.size() > 5)
      fail(line, "expected 'module!gauge, x, y[, width[, height]]' for " + key);
    auto bang = fields[0].find('!');
    if (bang == std::string::npos || bang == 0 || bang + 1 == fields[0].size())
      fail(line, "expected 'module!gauge' but found '" + fields[0] + "'");
    GaugePlacement g;
    g.key = key;
    g.line = line;
    g.module = trim(fields[0].substr(0, bang));
    g.gauge = trim(fields[0].substr(bang + 1));
    g.x = number(fields[1], line, "x", false);
    g.y = number(fields[2], line, "y", false);
    if (fields.size() > 3) g.width = number(fields[3], line, "width", true);
    if (fields.size() > 4) g.height = number(fields[4], line, "height", true);
    return g;
  }

  PanelConfig parse(const std::string& text) {
    PanelConfig config;
    config.path = path_;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    PanelWindow* window = nullptr;
    std::set<std::string> keys, sections;
    bool has_size = false;
    auto close_window = [&]() {
      if (window && !has_size) fail(window->line, window->name + " has no size_mm");
    };
    while (std::getline(in, raw)) {
      ++line;
      std::string s = trim(strip_comment(raw));
      if (s.empty()) continue;
      if (s.front() == '[') {
        if (s.back() != ']') fail(line, "unterminated section header");
        std::string name = trim(s.substr(1, s.size() - 2));
        close_window();
        window = nullptr;
        if (!sections.insert(lower(name)).second)
          fail(line, "duplicate section [" + name + "]");
        if (is_window_section(name)) {
          config.windows.push_back({.name = name, .gauges = {}, .line = line});
          window = &config.windows.back();
          keys.clear();
          has_size = false;
        }
        continue;
      }
      auto eq = s.find('=');
      if (eq == std::string::npos) fail(line, "expected 'key=value'");
      std::string key = trim(s.substr(0, eq));
      std::string value = trim(s.substr(eq + 1));
      if (!window) continue;  // other sections of an aircraft's panel file
      if (!keys.insert(lower(key)).second)
        fail(line, "duplicate key " + key + " in [" + window->name + "]");
      if (iequals(key, "size_mm")) {
        auto f = split_fields(value, ',');
        if (f.size() != 2) fail(line, "expected size_mm=W,H");
        window->width = number(f[0], line, "window width", true);
        window->height = number(f[1], line, "window height", true);
        has_size = true;
      } else if (is_gauge_key(key)) {
        window->gauges.push_back(gauge_line(key, value, line));
      }
    }
    close_window();
    if (config.windows.empty())
      fail(line, "no [WindowNN] section");
    return config;
  }

 private:
  std::string path_;
};

}  // namespace

PanelConfig parse_panel_config(const std::string& text,
                               const std::string& path) {
  return Parser(path).parse(text);
}

PanelConfig load_panel_config(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PanelConfigError(path + ": cannot open panel configuration");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parse_panel_config(buffer.str(), path);
}

}  // namespace gh
