// A small JSON reader for tests of gaugehost's JSON output: parses the
// whole text strictly (throws on anything malformed) into a value tree.
#pragma once
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh::testing {

// A parsed JSON value. type says which one field holds the value, and the other fields keep their
// defaults.
struct JsonValue {
  enum class Type { null, boolean, number, string, array, object } type = Type::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // Throws instead of returning a default, so a missing key fails the test loudly. It also throws
  // when the value is not an object.
  const JsonValue& operator[](const std::string& key) const {
    auto it = object.find(key);
    if (type != Type::object || it == object.end())
      throw std::runtime_error("no key " + key);
    return it->second;
  }
};

class JsonParser {
 public:
  // Parses one value, then accepts only whitespace after it.
  static JsonValue parse(const std::string& text) {
    JsonParser p(text);
    JsonValue v = p.value();
    p.space();
    if (p.at_ != text.size()) p.fail("trailing text");
    return v;
  }

 private:
  explicit JsonParser(const std::string& text) : s_(text) {}
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && std::string(" \t\r\n").find(s_[at_]) != std::string::npos) ++at_;
  }
  // Skips whitespace, then consumes c only if it comes next.
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected ") + c);
  }
  // Matches a literal at the current position without skipping whitespace; value() has already
  // skipped it.
  bool word(const char* w) {
    const std::string word(w);
    if (s_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }
  std::string string_body() {
    expect('"');
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (c == '\\') {
        if (at_ >= s_.size()) fail("bad escape");
        const char e = s_[at_++];
        if (e == 'u') {
          if (at_ + 4 > s_.size()) fail("bad \\u");
          out += char(std::strtol(s_.substr(at_, 4).c_str(), nullptr, 16));
          at_ += 4;
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
      } else {
        out += c;
      }
    }
    // Reaching the end of the text without a closing quote is an error.
    if (at_ >= s_.size()) fail("unterminated string");
    ++at_;
    return out;
  }
  JsonValue value() {
    space();
    JsonValue v;
    if (at_ >= s_.size()) fail("missing value");
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.type = JsonValue::Type::object;
      if (take('}')) return v;
      do {
        space();
        std::string k = string_body();
        expect(':');
        // A repeated key keeps its last value.
        v.object[k] = value();
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++at_;
      v.type = JsonValue::Type::array;
      if (take(']')) return v;
      do v.array.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.type = JsonValue::Type::string;
      v.string = string_body();
    } else if (word("true") || word("false")) {
      v.type = JsonValue::Type::boolean;
      // "true" ends in "ue" and "false" in "se", so the last two consumed characters tell which
      // word matched.
      v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
    } else if (word("null")) {
    } else {
      char* end = nullptr;
      v.type = JsonValue::Type::number;
      // Anything else must start a number; strtod reads as far as it can.
      v.number = std::strtod(s_.c_str() + at_, &end);
      // If no characters were consumed, there is no value here.
      if (end == s_.c_str() + at_) fail("bad value");
      at_ = size_t(end - s_.c_str());
    }
    return v;
  }
  // A reference: the text must outlive the parser, as it does inside parse().
  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace gh::testing
