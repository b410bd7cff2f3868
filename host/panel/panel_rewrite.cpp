// Writing edited windows back into a panel file's own text: only the
// gaugeNN and size_mm lines that changed are touched.
#include <algorithm>
#include <map>
#include <set>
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

// `line` with its key replaced; what surrounds the key is kept.
std::string with_key(const std::string& line, const std::string& key) {
  size_t from = 0;
  while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
  size_t to = line.find('=', from);
  while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t')) --to;
  return line.substr(0, from) + key + line.substr(to);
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
                               const std::vector<PanelWindow>& edited, RewriteCounts* counts) {
  auto fail = [&](const std::string& what) -> std::string {
    throw PanelConfigError(config.path + ": " + what);
  };
  if (edited.size() != config.windows.size())
    return fail("the edit has " + std::to_string(edited.size()) + " windows, the file " +
                std::to_string(config.windows.size()));
  const std::vector<std::string> original = lines_of(config.text);
  std::vector<std::string> lines = original;
  std::string file_ending = "\n";
  for (const std::string& l : lines)
    if (!ending_of(l).empty()) { file_ending = ending_of(l); break; }
  std::vector<bool> removed(lines.size() + 1, false);
  std::map<int, std::vector<std::string>> inserted;  // after line N (1-based)
  auto ending_at = [&](int line) {
    const std::string e = line >= 1 && size_t(line) <= lines.size() ? ending_of(lines[line - 1]) : "";
    return e.empty() ? file_ending : e;
  };
  RewriteCounts tally;

  for (size_t w = 0; w < edited.size(); ++w) {
    const PanelWindow& was = config.windows[w];
    const PanelWindow& now = edited[w];
    if (!iequals(was.name, now.name))
      return fail("window " + std::to_string(w) + " is " + was.name + ", not " + now.name);
    if (now.width != was.width || now.height != was.height) {
      const std::string size = panel_number(now.width) + "," + panel_number(now.height);
      if (was.size_line) {
        lines[was.size_line - 1] = with_value(lines[was.size_line - 1], size);
      } else {
        inserted[was.line].push_back("size_mm=" + size);
        ++tally.added;
      }
    }
    std::set<std::string> keys;
    for (const GaugePlacement& g : now.gauges)
      if (!keys.insert(lower(g.key)).second)
        return fail("gauge key " + g.key + " appears twice in " + now.name);
    // The file's gauges by key, and which of them the edit keeps.
    std::map<std::string, const GaugePlacement*> by_key;
    for (const GaugePlacement& g : was.gauges) by_key[lower(g.key)] = &g;
    std::vector<std::pair<const GaugePlacement*, const GaugePlacement*>> kept;  // file, edit
    std::set<const GaugePlacement*> taken;
    for (const GaugePlacement& g : now.gauges) {
      if (g.was.empty()) continue;
      auto found = by_key.find(lower(g.was));
      if (found == by_key.end())
        return fail(now.name + " has no gauge " + g.was + " for " + g.key);
      if (!taken.insert(found->second).second)
        return fail(now.name + " " + g.was + " is edited twice");
      kept.emplace_back(found->second, &g);
    }
    // The kept gauges' lines, in file order, take the kept gauges in the
    // edit's order: a gauge moved in the order brings its whole line.
    std::vector<int> slots;
    for (const auto& [from, g] : kept) slots.push_back(from->line);
    std::sort(slots.begin(), slots.end());
    for (size_t i = 0; i < kept.size(); ++i) {
      const auto [from, g] = kept[i];
      const int slot = slots[i];
      const std::string& source = original[from->line - 1];
      std::string line = source.substr(0, source.size() - ending_of(source).size()) +
                         ending_of(original[slot - 1]);
      if (g->key != from->key) line = with_key(line, g->key);
      if (!same_placement(*from, *g)) {
        const std::string separator = strip_comment(line).find(", ") != std::string::npos ? ", " : ",";
        line = with_value(line, gauge_value(*g, separator));
      }
      lines[slot - 1] = line;
    }
    int last = std::max({was.line, was.size_line, was.background_line});
    for (const GaugePlacement& g : was.gauges) {
      last = std::max(last, g.line);
      if (!taken.count(&g)) {
        removed[g.line] = true;
        ++tally.removed;
      }
    }
    // A gauge the edit adds goes after the line of the gauge before it in
    // the edit (after the window's last gauge line when none is before it
    // and none kept; before the first kept line when none is before it).
    int after = slots.empty() ? last : slots.front() - 1;
    size_t next_kept = 0;
    for (const GaugePlacement& g : now.gauges) {
      if (!g.was.empty()) {
        after = slots[next_kept++];
        continue;
      }
      inserted[after].push_back(g.key + "=" + gauge_value(g, ", "));
      ++tally.added;
    }
  }
  for (size_t i = 0; i < lines.size(); ++i)
    if (!removed[i + 1] && lines[i] != original[i]) ++tally.changed;
  if (counts) *counts = tally;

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
