// Builds small, valid PE32 DLLs and bitmap resources in memory, and records
// where each piece landed so tests can damage exactly that piece.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pe_test {

// Little-endian byte writer.
struct Bytes {
  std::vector<uint8_t> data;
  size_t size() const { return data.size(); }
  void u8(uint8_t v) { data.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void text(const std::string& s);  // with its terminating NUL
  void pad_to(size_t size) { data.resize(size, 0); }
  void align(size_t alignment);
  void append(const std::vector<uint8_t>& bytes);
};
void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v);
uint32_t get_u32(const std::vector<uint8_t>& b, size_t at);

// A bitmap resource described top row first. Palettised depths take palette
// indices in `pixels`; 24 and 32 bits take 0x00RRGGBB values.
struct DibSpec {
  int width = 0, height = 0;
  int bits = 8;
  bool top_down = false;
  uint32_t header_size = 40;  // 12 gives the core header
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> pixels;
};
std::vector<uint8_t> make_dib(const DibSpec& spec);
// What a correct decoder returns for `spec`: 0x00RRGGBB, top row first.
std::vector<uint32_t> expected_pixels(const DibSpec& spec);

struct PeSpec {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bitmaps;  // id, DIB
  std::vector<std::pair<std::string, std::string>> imports;  // dll, function
  std::vector<std::string> exports;
};

struct BuiltPe {
  std::vector<uint8_t> bytes;
  uint32_t image_base = 0;
  // File offsets of the headers.
  size_t nt = 0, file_header = 0, optional = 0, data_directories = 0;
  std::map<std::string, size_t> section_header;  // name -> header offset
  // File offsets inside the sections.
  size_t export_directory = 0, import_descriptors = 0, first_thunk = 0;
  size_t resource_root = 0, first_id_entry = 0, first_language_entry = 0;
  size_t first_data_entry = 0, first_relocation_block = 0;
  // What a reader must find.
  std::vector<uint32_t> relocations;     // RVAs of the fixed-up words
  std::vector<uint32_t> pointer_targets;  // RVA each fixed-up word points at
  std::map<std::string, uint32_t> export_rvas;
  std::vector<uint32_t> import_slots;  // IAT RVA per import, in spec order
  uint32_t text_rva = 0;
};

// Sections .text, .rdata (exports, imports), .rsrc, .reloc.
BuiltPe build_pe(const PeSpec& spec);
// A module-like file: two exports, two imports, three bitmaps.
PeSpec typical_spec();

}  // namespace pe_test
