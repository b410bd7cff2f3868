// Text read from module bytes (gauge names, font faces) as the host shows
// it: printable ASCII kept, every other byte written as \xNN, so a module
// cannot send terminal escape sequences or invalid UTF-8 through a message,
// a listing or a JSON document.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace gh {

inline std::string printable_module_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      text += char(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

// Text from input files (panel, scenario): control characters (C0 and DEL)
// written as \xNN, everything else kept, so UTF-8 names still read well.
inline std::string without_control_characters(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    } else {
      text += char(c);
    }
  }
  return text;
}

}  // namespace gh
