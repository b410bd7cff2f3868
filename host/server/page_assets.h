// The page's files, built into the binary from page/ at build time.
#pragma once
#include <string_view>

namespace gh::server {

struct PageAsset {
  std::string_view body;
  const char* content_type;
};

// The asset served at `path` ("/", "/app.js", "/style.css"); null if none.
const PageAsset* page_asset(std::string_view path);

}  // namespace gh::server
