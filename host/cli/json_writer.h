// A minimal JSON writer for the CLI's machine-readable output: objects,
// arrays, strings (escaped), numbers (non-finite written as null) and
// booleans, with commas placed automatically.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gh::cli {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(const std::string& name);
  JsonWriter& value(const std::string& text);
  JsonWriter& value(const char* text) { return value(std::string(text)); }
  JsonWriter& value(double number);
  JsonWriter& value(int64_t number);
  JsonWriter& value(int number) { return value(int64_t(number)); }
  JsonWriter& value(uint32_t number) { return value(int64_t(number)); }
  JsonWriter& value(bool flag);
  // key + value in one call.
  template <class T>
  JsonWriter& field(const std::string& name, const T& v) {
    return key(name).value(v);
  }
  const std::string& text() const { return out_; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  std::string out_;
  std::vector<bool> first_in_level_;  // one per open object/array
  bool after_key_ = false;
};

}  // namespace gh::cli
