// Name -> artwork function table, filled by static Registration objects.
#include "artwork/art.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace art {
namespace {

// Function-local so it exists before any Registration in any file runs.
std::map<std::string, ArtworkFunction, std::less<>>& table() {
  static std::map<std::string, ArtworkFunction, std::less<>> functions;
  return functions;
}

}  // namespace

Registration::Registration(const char* name, ArtworkFunction function) {
  // Two gauges drawing under one name would silently lose one of them.
  if (!table().emplace(name, function).second) {
    std::fprintf(stderr, "artgen: artwork '%s' is registered twice\n", name);
    std::exit(1);
  }
}

ArtworkFunction find_artwork(std::string_view name) {
  const auto it = table().find(name);
  return it == table().end() ? nullptr : it->second;
}

std::vector<std::string> artwork_names() {
  std::vector<std::string> names;
  for (const auto& [name, function] : table()) names.push_back(name);
  return names;
}

}  // namespace art
