// JSON output of the CLI, built with nlohmann::json and written here.
//
// Strings in this host are bytes (file names, module texts). Written JSON is
// always valid UTF-8: a string's valid UTF-8 sequences are written as they
// are, and every byte that is not part of one is written as the escape
// \udcXX (XX the byte), the "surrogate escape" convention, so the bytes can
// be recovered exactly (in Python: s.encode("utf-8", "surrogateescape")).
// Numbers that are not finite are written as null.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace gh::cli {

using Json = nlohmann::ordered_json;

// indent < 0: one line; otherwise pretty-printed with that many spaces.
std::string json_text(const Json& value, int indent = 2);

// A point as every command writes it: {"x": .., "y": ..}.
template <class Point>
Json json_point(const Point& p) {
  return Json{{"x", p.x}, {"y", p.y}};
}

}  // namespace gh::cli
