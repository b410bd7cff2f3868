// A small tree of named fields: a module's records as the runtime reads them
// (describe_gauge), for `inspect` to print as indented text or as JSON.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace gh {

// A number best read in hexadecimal (ids, addresses, flags); JSON gets the
// plain number.
struct Hex {
  uint32_t value = 0;
};

struct RecordNode;
using RecordList = std::vector<RecordNode>;
// One nested record (a point, a variable binding): an object in JSON.
using Record = std::shared_ptr<const RecordNode>;

struct FieldValue {
  std::variant<int64_t, double, std::string, Hex, bool, RecordList, Record> v;
};

struct RecordNode {
  std::vector<std::pair<std::string, FieldValue>> fields;

  template <class T>
  RecordNode& add(std::string name, T value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
      fields.push_back({std::move(name), FieldValue{int64_t(value)}});
    else
      fields.push_back({std::move(name), FieldValue{std::move(value)}});
    return *this;
  }
};

inline Record record(RecordNode node) { return std::make_shared<const RecordNode>(std::move(node)); }

}  // namespace gh
