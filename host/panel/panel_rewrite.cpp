// Writing edited windows back into a panel file's own text: only the
// gaugeNN and size_mm lines that changed are touched.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/panel/panel_config.h"
#include "host/panel/text_fields.h"

namespace gh {
namespace {

// The file's lines, each with its own line ending ("\r\n", "\n" or none).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string ending_of(const std::string& line) {
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return "";
}

// `line` with the value of its key=value replaced; the key, the spacing
// around the value, a trailing comment and the line ending are kept.
std::string with_value(const std::string& line, const std::string& value) {
  const std::string end = ending_of(line);
  const std::string body = line.substr(0, line.size() - end.size());
  const size_t eq = body.find('=');
  size_t from = eq + 1;
  while (from < body.size() && (body[from] == ' ' || body[from] == '\t')) ++from;
  size_t to = strip_comment(body).size();
  while (to > from && (body[to - 1] == ' ' || body[to - 1] == '\t' || body[to - 1] == '\r')) --to;
  return body.substr(0, from) + value + body.substr(std::max(from, to)) + end;
}

std::string gauge_value(const GaugePlacement& g, const std::string& separator) {
  std::string v = g.module + "!" + g.gauge + separator + panel_number(g.x) + separator +
                  panel_number(g.y);
  if (g.width) v += separator + panel_number(*g.width);
  if (g.width && g.height) v += separator + panel_number(*g.height);
  return v;
}

bool same_placement(const GaugePlacement& a, const GaugePlacement& b) {
  return a.module == b.module && a.gauge == b.gauge && a.x == b.x && a.y == b.y &&
         a.width == b.width && (a.width ? a.height == b.height : true);
}

}  // namespace

std::string rewrite_panel_text(const PanelConfig& config,
                               const std::vector<PanelWindow>& edited) {
  auto fail = [&](const std::string& what) -> std::string {
    throw PanelConfigError(config.path + ": " + what);
  };
  if (edited.size() != config.windows.size())
    return fail("the edit has " + std::to_string(edited.size()) + " windows, the file " +
                std::to_string(config.windows.size()));
  std::vector<std::string> lines = lines_of(config.text);
  std::string file_ending = "\n";
  for (const std::string& l : lines)
    if (!ending_of(l).empty()) { file_ending = ending_of(l); break; }
  std::vector<bool> removed(lines.size() + 1, false);
  std::map<int, std::vector<std::string>> inserted;  // after line N (1-based)
  auto ending_at = [&](int line) {
    const std::string e = line >= 1 && size_t(line) <= lines.size() ? ending_of(lines[line - 1]) : "";
    return e.empty() ? file_ending : e;
  };

  for (size_t w = 0; w < edited.size(); ++w) {
    const PanelWindow& was = config.windows[w];
    const PanelWindow& now = edited[w];
    if (!iequals(was.name, now.name))
      return fail("window " + std::to_string(w) + " is " + was.name + ", not " + now.name);
    if (now.width != was.width || now.height != was.height) {
      const std::string size = panel_number(now.width) + "," + panel_number(now.height);
      if (was.size_line)
        lines[was.size_line - 1] = with_value(lines[was.size_line - 1], size);
      else
        inserted[was.line].push_back("size_mm=" + size);
    }
    std::map<std::string, const GaugePlacement*> kept;
    for (const GaugePlacement& g : now.gauges)
      if (!kept.emplace(lower(g.key), &g).second)
        return fail("gauge key " + g.key + " appears twice in " + now.name);
    int last = std::max({was.line, was.size_line, was.background_line});
    std::map<std::string, bool> known;
    for (const GaugePlacement& g : was.gauges) {
      known[lower(g.key)] = true;
      last = std::max(last, g.line);
      std::string& line = lines[g.line - 1];
      auto found = kept.find(lower(g.key));
      if (found == kept.end()) {
        removed[g.line] = true;
      } else if (!same_placement(g, *found->second)) {
        const std::string body = strip_comment(line);
        const std::string separator = body.find(", ") != std::string::npos ? ", " : ",";
        line = with_value(line, gauge_value(*found->second, separator));
      }
    }
    for (const GaugePlacement& g : now.gauges)
      if (!known.count(lower(g.key)))
        inserted[last].push_back(g.key + "=" + gauge_value(g, ", "));
  }

  std::string out;
  auto emit_inserted = [&](int after) {
    auto it = inserted.find(after);
    if (it == inserted.end()) return;
    if (!out.empty() && out.back() != '\n') out += ending_at(after);
    for (const std::string& l : it->second) out += l + ending_at(after);
  };
  emit_inserted(0);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!removed[i + 1]) out += lines[i];
    emit_inserted(int(i) + 1);
  }

  // What was written must read back as the edit says.
  const PanelConfig check = parse_panel_config(out, config.path);
  for (size_t w = 0; w < edited.size(); ++w) {
    const auto& a = check.windows.at(w).gauges;
    const auto& b = edited[w].gauges;
    std::map<std::string, const GaugePlacement*> by_key;
    for (const GaugePlacement& g : a) by_key[lower(g.key)] = &g;
    for (const GaugePlacement& g : b) {
      auto found = by_key.find(lower(g.key));
      if (found == by_key.end() || !same_placement(*found->second, g))
        return fail(edited[w].name + " " + g.key + " does not read back as edited");
    }
    if (a.size() != b.size()) return fail(edited[w].name + " does not read back as edited");
  }
  return out;
}

}  // namespace gh
