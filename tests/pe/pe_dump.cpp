// Prints what the PE reader sees in a module as JSON, for comparison with
// an independent reader (pefile_crosscheck.py). Exits 1 with the reader's
// error line if the file is refused.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/pe/dib.h"
#include "host/pe/pe_image.h"

namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c > 0x7e) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Prints one JSON array under key, one item per line; the separator starts without a comma so only
// later items get one, and the closing bracket always carries a trailing comma.
template <typename List, typename Print>
void list(const char* key, const List& items, Print print) {
  std::cout << "  " << quoted(key) << ": [";
  const char* separator = "\n    ";
  for (const auto& item : items) {
    std::cout << separator;
    print(item);
    separator = ",\n    ";
  }
  std::cout << "\n  ],\n";
}

// Numbers go out in decimal through iostream; because every list ends with a comma, the object is
// closed by a final "end" member.
void dump(const gh::PeImage& pe) {
  std::cout << "{\n"
            << "  \"machine\": " << pe.machine << ",\n"
            << "  \"characteristics\": " << pe.characteristics << ",\n"
            << "  \"subsystem\": " << pe.subsystem << ",\n"
            << "  \"subsystem_version\": [" << pe.major_subsystem_version
            << ", " << pe.minor_subsystem_version << "],\n"
            << "  \"os_version\": [" << pe.major_os_version << ", "
            << pe.minor_os_version << "],\n"
            << "  \"image_base\": " << pe.image_base << ",\n"
            << "  \"size_of_image\": " << pe.size_of_image << ",\n"
            << "  \"entry_rva\": " << pe.entry_rva << ",\n"
            << "  \"has_tls\": " << (pe.has_tls ? "true" : "false") << ",\n";
  list("sections", pe.sections, [](const gh::PeSection& s) {
    std::cout << "{\"name\": " << quoted(s.name)
              << ", \"virtual_address\": " << s.virtual_address
              << ", \"virtual_size\": " << s.virtual_size
              << ", \"raw_offset\": " << s.raw_offset
              << ", \"raw_size\": " << s.raw_size
              << ", \"characteristics\": " << s.characteristics << "}";
  });
  list("exports", pe.exports, [](const gh::PeExport& e) {
    std::cout << "{\"name\": " << quoted(e.name) << ", \"rva\": " << e.rva
              << "}";
  });
  list("imports", pe.imports, [](const gh::PeImport& i) {
    std::cout << "{\"dll\": " << quoted(i.dll)
              << ", \"name\": " << quoted(i.name)
              << ", \"iat_rva\": " << i.iat_rva << "}";
  });
  list("relocations", pe.relocations,
       [](uint32_t rva) { std::cout << rva; });
  list("resources", pe.resources, [&](const gh::PeResource& r) {
    std::cout << "{\"type\": " << r.type << ", \"id\": " << r.id
              << ", \"language\": " << r.language << ", \"rva\": " << r.rva
              << ", \"size\": " << r.size;
    // Type 2 resources are bitmaps: their bytes are decoded to report size and depth, and a
    // decoding failure throws PeError out of dump into the handler in main.
    if (r.type == 2) {
      const gh::Image image = gh::decode_dib(pe.resource_bytes(r));
      std::cout << ", \"width\": " << image.width
                << ", \"height\": " << image.height
                << ", \"bits\": " << image.bits_per_pixel;
    }
    std::cout << "}";
  });
  std::cout << "  \"end\": true\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pe_dump MODULE.gau\n";
    // Exit status 2 marks wrong usage, kept apart from 1, which means the file was refused.
    return 2;
  }
  try {
    dump(gh::load_pe_file(argv[1]));
  } catch (const gh::PeError& e) {
    // Reader errors already name the file; bitmap errors do not.
    const std::string message = e.what();
    const std::string path = argv[1];
    // Prefixes the path only when the message does not already start with it, so each error line
    // names the file exactly once.
    std::cerr << (message.starts_with(path) ? "" : path + ": ") << message
              << "\n";
    return 1;
  }
  return 0;
}
