/*
 * Builds indented JSON text piece by piece as calls arrive. A stack holds one first-value flag per
 * open object or array and decides where commas, line breaks and indentation go. after_key_ keeps
 * the value that follows a key on the key's line.
 */
#include "json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gh::cli {

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // Inside a container, each value after the first gets a comma. Every value then starts a new
  // line, indented two spaces per open level. A top-level value gets neither.
  if (!first_in_level_.empty()) {
    if (!first_in_level_.back()) out_ += ',';
    first_in_level_.back() = false;
    out_ += '\n';
    out_.append(2 * first_in_level_.size(), ' ');
  }
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  first_in_level_.push_back(true);
}

void JsonWriter::close(char bracket) {
  // The indent is measured after the pop, so the closing bracket lines up with the line that
  // opened it. An empty container closes as {} or [].
  const bool empty = first_in_level_.back();
  first_in_level_.pop_back();
  if (!empty) {
    out_ += '\n';
    out_.append(2 * first_in_level_.size(), ' ');
  }
  out_ += bracket;
}

JsonWriter& JsonWriter::begin_object() { open('{'); return *this; }
JsonWriter& JsonWriter::end_object() { close('}'); return *this; }
JsonWriter& JsonWriter::begin_array() { open('['); return *this; }
JsonWriter& JsonWriter::end_array() { close(']'); return *this; }

JsonWriter& JsonWriter::key(const std::string& name) {
  value(name);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& text) {
  before_value();
  out_ += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Module text is bytes (Latin-1); write each as its code point.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out_ += escape;
    } else {
      out_ += char(c);
    }
  }
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  before_value();
  if (!std::isfinite(number)) {
    out_ += "null";
    return *this;
  }
  // The shortest form that reads back as the same double.
  char text[32];
  // Tries 15, 16 and 17 significant digits and keeps the first that reads back equal. For example,
  // 0.1 stops at 15 as "0.1". If none matches, the 17-digit text is kept.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, number);
    if (std::strtod(text, nullptr) == number) break;
  }
  out_ += text;
  return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
  before_value();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
  return *this;
}

}  // namespace gh::cli
