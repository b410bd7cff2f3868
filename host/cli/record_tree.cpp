#include "record_tree.h"

#include <cstdio>

#include "json_writer.h"

namespace gh::cli {
namespace {

std::string scalar_text(const FieldValue& value) {
  char text[64];
  if (auto* i = std::get_if<int64_t>(&value.v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&value.v)) {
    std::snprintf(text, sizeof text, "%.10g", *d);
    return text;
  }
  if (auto* s = std::get_if<std::string>(&value.v)) return "\"" + *s + "\"";
  if (auto* h = std::get_if<Hex>(&value.v)) {
    std::snprintf(text, sizeof text, "0x%X", h->value);
    return text;
  }
  if (auto* b = std::get_if<bool>(&value.v)) return *b ? "yes" : "no";
  return {};
}

// Short records of plain fields (points, variable bindings, table points)
// read best on one line.
constexpr size_t max_inline_fields = 5;

bool is_flat(const RecordNode& node) {
  if (node.fields.size() > max_inline_fields) return false;
  for (const auto& field : node.fields)
    if (std::holds_alternative<RecordList>(field.second.v)) return false;
  return true;
}

// A record of plain fields on one line: "x: 157, y: 148".
std::string inline_text(const RecordNode& node) {
  std::string text;
  for (const auto& [name, value] : node.fields)
    text += (text.empty() ? "" : ", ") + name + ": " + scalar_text(value);
  return text;
}

void append_text(std::string& out, const RecordNode& node, int indent) {
  const std::string pad(size_t(indent) * 2, ' ');
  for (const auto& [name, value] : node.fields) {
    if (auto* list = std::get_if<RecordList>(&value.v)) {
      if (list->empty()) {
        out += pad + name + ": none\n";
      } else if (list->size() == 1 && is_flat(list->front())) {
        out += pad + name + ": {" + inline_text(list->front()) + "}\n";
      } else {
        out += pad + name + ":\n";
        for (const RecordNode& item : *list) {
          if (is_flat(item)) {
            out += pad + "  - " + inline_text(item) + "\n";
          } else {
            out += pad + "  -\n";
            append_text(out, item, indent + 2);
          }
        }
      }
    } else {
      out += pad + name + ": " + scalar_text(value) + "\n";
    }
  }
}

void append_json(JsonWriter& json, const RecordNode& node) {
  json.begin_object();
  for (const auto& [name, value] : node.fields) {
    json.key(name);
    std::visit(
        [&json](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, RecordList>) {
            json.begin_array();
            for (const RecordNode& child : v) append_json(json, child);
            json.end_array();
          } else if constexpr (std::is_same_v<T, Hex>) {
            json.value(v.value);
          } else {
            json.value(v);
          }
        },
        value.v);
  }
  json.end_object();
}

}  // namespace

std::string record_text(const RecordNode& root) {
  std::string out;
  append_text(out, root, 0);
  return out;
}

std::string record_json(const RecordNode& root) {
  JsonWriter json;
  append_json(json, root);
  return json.text() + "\n";
}

}  // namespace gh::cli
