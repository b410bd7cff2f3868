#include "host/cli/json_text.h"

#include <cstdio>

namespace gh::cli {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none.
size_t utf8_length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // C0 and C1 could only start overlong two-byte forms, and F5 and above would pass U+10FFFF, so
  // neither counts as a lead byte. For example, C3 A9 gives n = 2 and cp = (0x03 << 6) | 0x29 =
  // 0xE9.
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

void append_string(std::string& out, const std::string& s) {
  out += '"';
  char escape[8];
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8_length(s, i);
    if (n == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      out += escape;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  out += '"';
}

void append(std::string& out, const Json& v, int indent, int depth) {
  // When indent < 0 no line breaks or padding are written. Otherwise each nesting level adds
  // indent spaces.
  const auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(size_t(indent) * size_t(level), ' ');
  };
  if (v.is_object()) {
    // An empty container is written as {} or [] with no line break inside. With indent 2,
    // {"a":[1]} spreads over five lines, with "a" indented 2 spaces and 1 indented 4.
    if (v.empty()) { out += "{}"; return; }
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      append_string(out, it.key());
      out += indent < 0 ? ":" : ": ";
      append(out, it.value(), indent, depth + 1);
    }
    newline(depth);
    out += '}';
  } else if (v.is_array()) {
    if (v.empty()) { out += "[]"; return; }
    out += '[';
    bool first = true;
    for (const Json& item : v) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      append(out, item, indent, depth + 1);
    }
    newline(depth);
    out += ']';
  } else if (v.is_string()) {
    // Strings bypass dump, which rejects invalid UTF-8, so byte strings get the surrogate escapes
    // instead.
    append_string(out, v.get_ref<const std::string&>());
  } else {
    out += v.dump();  // numbers (shortest round-trip form), booleans, null
  }
}

}  // namespace

std::string json_text(const Json& value, int indent) {
  std::string out;
  append(out, value, indent, 0);
  return out;
}

}  // namespace gh::cli
