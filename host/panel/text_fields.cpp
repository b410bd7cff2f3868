/*
 * Trims, lowercases and splits text, strips comments, and parses numbers for the panel and
 * scenario parsers; each helper works only on the string it is given.
 */
#include "host/panel/text_fields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace gh {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool iequals(const std::string& a, const std::string& b) {
  return lower(a) == lower(b);
}

std::string strip_comment(const std::string& line) {
  size_t cut = line.size();
  // find returns npos, the largest size_t, when a marker is absent, so min keeps the earliest
  // marker that is present, e.g. "a=1 # x ; y" is cut at '#'.
  for (const char* marker : {";", "#", "//"})
    cut = std::min(cut, line.find(marker));
  return line.substr(0, cut);
}

std::vector<std::string> split_fields(const std::string& s, char separator) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, separator)) out.push_back(trim(field));
  // getline yields no field after a trailing separator, so one is added: "a,b," gives "a", "b" and
  // "". An empty string gives no fields.
  if (!s.empty() && s.back() == separator) out.push_back("");
  return out;
}

std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

std::optional<double> parse_number(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double value;
  // "0x1F" is read as hex digits after the prefix; anything else, including decimals and
  // exponents, goes to strtod.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    unsigned long long v = std::strtoull(t.c_str() + 2, &end, 16);
    value = static_cast<double>(v);
  } else {
    value = std::strtod(t.c_str(), &end);
  }
  // The parse must consume the whole trimmed text and set no errno (such as ERANGE on overflow),
  // so "12abc" fails; isfinite rejects the "inf" and "nan" that strtod accepts.
  if (errno != 0 || end != t.c_str() + t.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace gh
