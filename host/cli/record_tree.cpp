/*
 * Renders a RecordNode tree in two forms: indented text for people, and JSON. The text form walks
 * the fields recursively and puts short records of plain fields on one line. The JSON form maps
 * each field alternative onto an ordered_json value and hands the result to json_text.
 */
#include "host/cli/record_tree.h"

#include <cstdio>

#include "host/cli/json_text.h"
#include "host/pe/hex.h"

namespace gh::cli {
namespace {

std::string scalar_text(const FieldValue& value) {
  char text[64];
  if (auto* i = std::get_if<int64_t>(&value.v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&value.v)) {
    // Doubles keep ten significant digits, so 1.0/3 reads 0.3333333333.
    std::snprintf(text, sizeof text, "%.10g", *d);
    return text;
  }
  // Strings are wrapped in quotes as they are. Any alternative not handled here gives empty text.
  if (auto* s = std::get_if<std::string>(&value.v)) return "\"" + *s + "\"";
  if (auto* h = std::get_if<Hex>(&value.v)) return hex(h->value);
  if (auto* b = std::get_if<bool>(&value.v)) return *b ? "yes" : "no";
  return {};
}

// Short records of plain fields (points, variable bindings, table points)
// read best on one line.
constexpr size_t max_inline_fields = 5;

// A record counts as flat when it has at most five fields and none of them is a Record or a
// RecordList.
bool is_flat(const RecordNode& node) {
  if (node.fields.size() > max_inline_fields) return false;
  for (const auto& field : node.fields)
    if (std::holds_alternative<RecordList>(field.second.v) ||
        std::holds_alternative<Record>(field.second.v))
      return false;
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
  // Indentation is two spaces per level. List items recurse at indent + 2, so their fields sit
  // below the "  -" marker.
  const std::string pad(size_t(indent) * 2, ' ');
  for (const auto& [name, value] : node.fields) {
    if (auto* one = std::get_if<Record>(&value.v)) {
      if (is_flat(**one)) {
        out += pad + name + ": {" + inline_text(**one) + "}\n";
      } else {
        out += pad + name + ":\n";
        append_text(out, **one, indent + 1);
      }
    } else if (auto* list = std::get_if<RecordList>(&value.v)) {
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

Json to_json(const RecordNode& node) {
  Json json = Json::object();
  for (const auto& [name, value] : node.fields) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, RecordList>) {
            Json list = Json::array();
            for (const RecordNode& child : v) list.push_back(to_json(child));
            json[name] = std::move(list);
          } else if constexpr (std::is_same_v<T, Record>) {
            json[name] = to_json(*v);
          } else if constexpr (std::is_same_v<T, Hex>) {
            // In JSON a Hex field becomes its plain number, not hex text.
            json[name] = v.value;
          } else {
            // With ordered_json the keys keep the fields' order, and a repeated name overwrites
            // the earlier value.
            json[name] = v;
          }
        },
        value.v);
  }
  return json;
}

}  // namespace

std::string record_text(const RecordNode& root) {
  std::string out;
  append_text(out, root, 0);
  return out;
}

std::string record_json(const RecordNode& root) {
  return json_text(to_json(root)) + "\n";
}

}  // namespace gh::cli
