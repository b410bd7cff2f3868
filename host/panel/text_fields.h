// Small text helpers shared by the panel and scenario parsers.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace gh {

std::string trim(const std::string& s);
std::string lower(std::string s);
bool iequals(const std::string& a, const std::string& b);
// Drops a ';', '#' or '//' comment and what follows it.
std::string strip_comment(const std::string& line);
std::vector<std::string> split_fields(const std::string& s, char separator);
std::vector<std::string> split_words(const std::string& s);
// A finite decimal number (or 0x hex integer), the whole text; else nullopt.
std::optional<double> parse_number(const std::string& text);

}  // namespace gh
