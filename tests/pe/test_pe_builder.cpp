/*
 * Builds synthetic DIB bitmaps and a small i386 PE DLL in memory for the reader tests. Bytes
 * appends little-endian values, while put_u16, put_u32 and get_u32 patch and read finished buffers
 * through bounds-checked at(). build_pe lays out .text, .rdata (exports and imports), .rsrc and
 * .reloc in that order, giving each its RVA and file offset before filling it, then writes the
 * headers and appends the sections. Tables whose addresses are only known later are reserved first
 * and patched afterwards. BuiltPe records the file offsets of key structures, so tests can damage
 * them, and the RVAs the reader should report.
 */
#include "tests/pe/test_pe_builder.h"

#include <algorithm>
#include <functional>

namespace pe_test {

// Low byte first, as PE and DIB fields are little-endian.
void Bytes::u16(uint16_t v) {
  u8(uint8_t(v));
  u8(uint8_t(v >> 8));
}
void Bytes::u32(uint32_t v) {
  u16(uint16_t(v));
  u16(uint16_t(v >> 16));
}
void Bytes::text(const std::string& s) {
  data.insert(data.end(), s.begin(), s.end());
  u8(0);
}
// Rounds the size up to a multiple of alignment: size 5 with alignment 4 pads to 8, and a size
// already on a multiple is left as is.
void Bytes::align(size_t alignment) {
  pad_to((size() + alignment - 1) / alignment * alignment);
}
void Bytes::append(const std::vector<uint8_t>& bytes) {
  data.insert(data.end(), bytes.begin(), bytes.end());
}

// at() throws std::out_of_range instead of writing past the end of the buffer.
void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put_u16(b, at, uint16_t(v));
  put_u16(b, at + 2, uint16_t(v >> 16));
}
uint32_t get_u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 |
         uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

// ---- bitmaps ----

std::vector<uint8_t> make_dib(const DibSpec& s) {
  // The reserved palette byte and the 32-bit alpha byte are set to a
  // non-zero value so a decoder that fails to ignore them is caught.
  constexpr uint8_t kJunk = 0xab;
  // A 12-byte header selects the core layout with 16-bit width and height; any other size uses the
  // 32-bit layout, where a negative height marks top-down rows.
  const bool core = s.header_size == 12;
  Bytes out;
  if (core) {
    out.u32(12);
    out.u16(uint16_t(s.width));
    out.u16(uint16_t(s.height));
    out.u16(1);
    out.u16(uint16_t(s.bits));
  } else {
    out.u32(s.header_size);
    out.u32(uint32_t(s.width));
    out.u32(uint32_t(s.top_down ? -s.height : s.height));
    out.u16(1);
    out.u16(uint16_t(s.bits));
    out.u32(0);  // uncompressed
    out.u32(0);
    out.u32(2835);
    out.u32(2835);
    out.u32(uint32_t(s.palette.size()));
    out.u32(0);
    // Zero-fills any header size above the fields written, so larger header versions can be built.
    out.pad_to(s.header_size);
  }
  // The core header has no colour count: its palette is always full.
  std::vector<uint32_t> palette = s.palette;
  // An 8-bit core bitmap gets 256 entries, with unlisted colours as zero.
  if (core && s.bits <= 8) palette.resize(size_t(1) << s.bits, 0);
  for (uint32_t c : palette) {
    // Writes the three low bytes of the colour, lowest first, so 0xff0000 is stored as 00 00 ff.
    out.u8(uint8_t(c));
    out.u8(uint8_t(c >> 8));
    out.u8(uint8_t(c >> 16));
    if (!core) out.u8(kJunk);
  }
  // Rows are padded to whole 32-bit words: width 3 at 8 bits needs 24 bits and becomes 4 bytes;
  // width 5 at 24 bits needs 120 bits and becomes 16 bytes.
  const size_t stride = (size_t(s.width) * s.bits + 31) / 32 * 4;
  for (int row = 0; row < s.height; ++row) {
    // Core bitmaps are always stored bottom row first.
    const bool top_first = s.top_down && !core;
    // For bottom-up storage the last source row is written first.
    const int source_y = top_first ? row : s.height - 1 - row;
    std::vector<uint8_t> line(stride, 0);
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.pixels.at(size_t(source_y) * s.width + x);
      switch (s.bits) {
        // One-bit pixels fill each byte from the most significant bit; four-bit pixels put the
        // even column in the high nibble.
        case 1: line[x / 8] |= uint8_t(v << (7 - x % 8)); break;
        case 4: line[x / 2] |= uint8_t(x % 2 ? v : v << 4); break;
        case 8: line[x] = uint8_t(v); break;
        default: {
          uint8_t* p = &line[size_t(x) * (s.bits / 8)];
          p[0] = uint8_t(v);
          p[1] = uint8_t(v >> 8);
          p[2] = uint8_t(v >> 16);
          if (s.bits == 32) p[3] = kJunk;
        }
      }
    }
    out.append(line);
  }
  return out.data;
}

std::vector<uint32_t> expected_pixels(const DibSpec& s) {
  // Deeper bitmaps store colours directly; paletted ones are expanded through the spec's own
  // palette, not the padded one.
  if (s.bits > 8) return s.pixels;
  std::vector<uint32_t> out;
  for (uint32_t index : s.pixels) out.push_back(s.palette.at(index));
  return out;
}

// ---- PE files ----

namespace {

constexpr uint32_t kImageBase = 0x10000000;
constexpr uint32_t kSectionAlign = 0x1000, kFileAlign = 0x200;
constexpr uint32_t kHeadersSize = 0x400;
constexpr size_t kNtOffset = 0x80;

struct Section {
  std::string name;
  uint32_t characteristics;
  Bytes content;
  uint32_t rva = 0;
  size_t file_offset = 0;
};

// Adds in 64 bits so a value near 2^32 does not wrap before rounding.
uint32_t align_up(uint64_t v, uint32_t a) { return uint32_t((v + a - 1) / a * a); }

}  // namespace

PeSpec typical_spec() {
  PeSpec spec;
  DibSpec small{.width = 3, .height = 2, .bits = 8,
                .palette = {0x000000, 0xff0000, 0x00ff00},
                .pixels = {0, 1, 2, 2, 1, 0}};
  DibSpec wide{.width = 5, .height = 1, .bits = 24, .palette = {},
               .pixels = {0, 0x123456, 0xffffff, 0x010101, 0x808080}};
  // Ids are deliberately unsorted, and two resources share the same bitmap bytes.
  spec.bitmaps = {{0x1000, make_dib(small)},
                  {0x2000, make_dib(wide)},
                  {0x1003, make_dib(small)}};
  spec.imports = {{"msvcrt.dll", "_snprintf"}, {"USER32.dll", "wsprintfA"}};
  spec.exports = {"Linkage", "ImportTable"};
  return spec;
}

BuiltPe build_pe(const PeSpec& spec) {
  BuiltPe pe;
  pe.image_base = kImageBase;
  std::vector<Section> sections = {
      {".text", 0x60000020, {}}, {".rdata", 0x40000040, {}},
      {".rsrc", 0x40000040, {}}, {".reloc", 0x42000040, {}}};
  // Section RVAs and file offsets follow each other in order, so each
  // section is placed just before its content is written.
  uint32_t next_rva = kSectionAlign;
  size_t next_offset = kHeadersSize;
  // Advances the RVA to the next section-aligned address after the content, and the file offset by
  // the content rounded up to file alignment, matching the padding added when sections are
  // appended.
  auto place = [&](Section& s, const std::function<void(Section&)>& fill) {
    s.rva = next_rva;
    s.file_offset = next_offset;
    fill(s);
    next_rva = align_up(uint64_t(s.rva) + s.content.size(), kSectionAlign);
    next_offset += align_up(s.content.size(), kFileAlign);
  };
  uint32_t export_rva = 0, export_size = 0, import_rva = 0, import_size = 0;
  uint32_t resource_rva = 0, resource_size = 0, reloc_rva = 0;

  place(sections[0], [&](Section& s) {
    pe.text_rva = s.rva;
    const uint8_t code[] = {0x31, 0xc0, 0x40, 0xc2, 0x0c, 0x00};
    for (uint8_t b : code) s.content.u8(b);
    s.content.pad_to(0x10);
    // Two absolute pointers into this section, fixed up by relocations.
    for (uint32_t target : {0x20u, 0x30u}) {
      // Records the RVA of each 4-byte pointer slot, at offsets 0x10 and 0x14, together with the
      // RVA it points to.
      pe.relocations.push_back(s.rva + uint32_t(s.content.size()));
      pe.pointer_targets.push_back(s.rva + target);
      s.content.u32(kImageBase + s.rva + target);
    }
    // Reserves the 4-byte slots at 0x20 onwards that become the export targets.
    s.content.pad_to(0x20 + 4 * spec.exports.size());
  });

  place(sections[1], [&](Section& s) {
    Bytes& b = s.content;
    std::vector<std::string> names = spec.exports;
    std::sort(names.begin(), names.end());  // loaders binary-search names
    const uint32_t n = uint32_t(names.size());
    export_rva = s.rva;
    pe.export_directory = s.file_offset;
    // Reserves the 40-byte export directory, filled in below once the positions of the tables and
    // names are known.
    b.pad_to(40);
    const uint32_t functions = s.rva + uint32_t(b.size());
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t rva = pe.text_rva + 0x20 + 4 * i;
      b.u32(rva);
      pe.export_rvas[names[i]] = rva;
    }
    const uint32_t name_table = s.rva + uint32_t(b.size());
    b.pad_to(b.size() + 4 * n);
    const uint32_t ordinals = s.rva + uint32_t(b.size());
    // Ordinal i maps sorted name i to function i, relative to an ordinal base of 1.
    for (uint32_t i = 0; i < n; ++i) b.u16(uint16_t(i));
    for (uint32_t i = 0; i < n; ++i) {
      // Patches each name table slot with the RVA where that name is about to be written.
      put_u32(b.data, name_table - s.rva + 4 * i, s.rva + uint32_t(b.size()));
      b.text(names[i]);
    }
    const uint32_t dll_name = s.rva + uint32_t(b.size());
    b.text("test.dll");
    put_u32(b.data, 12, dll_name);
    put_u32(b.data, 16, 1);
    put_u32(b.data, 20, n);
    put_u32(b.data, 24, n);
    put_u32(b.data, 28, functions);
    put_u32(b.data, 32, name_table);
    put_u32(b.data, 36, ordinals);
    // The directory size stops at the library name, before the padding; a function RVA inside this
    // range is what the reader treats as forwarded.
    export_size = uint32_t(b.size());
    b.align(4);

    // Imports grouped by library, in order of first mention.
    std::vector<std::pair<std::string, std::vector<size_t>>> libraries;
    for (size_t i = 0; i < spec.imports.size(); ++i) {
      auto it = std::find_if(libraries.begin(), libraries.end(), [&](auto& l) {
        return l.first == spec.imports[i].first;
      });
      if (it == libraries.end()) {
        libraries.push_back({spec.imports[i].first, {}});
        it = libraries.end() - 1;
      }
      it->second.push_back(i);
    }
    import_rva = s.rva + uint32_t(b.size());
    pe.import_descriptors = s.file_offset + b.size();
    const size_t descriptors = b.size();
    // One 20-byte descriptor per library, plus an all-zero terminating descriptor.
    import_size = uint32_t(20 * (libraries.size() + 1));
    b.pad_to(b.size() + import_size);
    pe.import_slots.resize(spec.imports.size());
    for (size_t l = 0; l < libraries.size(); ++l) {
      const auto& [dll, members] = libraries[l];
      const size_t d = descriptors + 20 * l;
      const uint32_t lookup = s.rva + uint32_t(b.size());
      if (l == 0) pe.first_thunk = s.file_offset + b.size();
      // The lookup table and the address table each get one slot per member plus a zero
      // terminator.
      b.pad_to(b.size() + 4 * (members.size() + 1));
      const uint32_t address = s.rva + uint32_t(b.size());
      b.pad_to(b.size() + 4 * (members.size() + 1));
      for (size_t m = 0; m < members.size(); ++m) {
        // Each hint/name entry is a 2-byte hint of 0 followed by the name, padded to an even
        // length.
        const uint32_t hint_name = s.rva + uint32_t(b.size());
        b.u16(0);
        b.text(spec.imports[members[m]].second);
        b.align(2);
        put_u32(b.data, lookup - s.rva + 4 * m, hint_name);
        put_u32(b.data, address - s.rva + 4 * m, hint_name);
        // Slots are stored by the import's position in the spec, so grouping by library does not
        // change which slot an import reports.
        pe.import_slots[members[m]] = address + uint32_t(4 * m);
      }
      // Descriptor fields: offset 0 is the lookup table, 12 the library name written just below,
      // and 16 the address table.
      put_u32(b.data, d, lookup);
      put_u32(b.data, d + 12, s.rva + uint32_t(b.size()));
      put_u32(b.data, d + 16, address);
      b.text(dll);
      b.align(2);
    }
  });

  place(sections[2], [&](Section& s) {
    Bytes& b = s.content;
    const uint32_t n = uint32_t(spec.bitmaps.size());
    resource_rva = s.rva;
    pe.resource_root = s.file_offset;
    auto directory = [&](uint16_t entries) {
      // A resource directory header is 16 bytes; the 14 zero bytes include a named-entry count of
      // 0, followed by the numbered-entry count.
      b.pad_to(b.size() + 14);
      b.u16(entries);
    };
    directory(1);  // root: one type
    b.u32(2);
    // 0x18 is the id directory's offset from the section start: 16 header bytes plus this one
    // 8-byte entry.
    b.u32(0x80000000u | 0x18);
    directory(uint16_t(n));  // ids
    pe.first_id_entry = s.file_offset + b.size();
    // Language directories follow the id entries, each 24 bytes; with three bitmaps they start at
    // 64 and the data entries at 136.
    const uint32_t languages = uint32_t(b.size() + 8 * n);
    for (uint32_t i = 0; i < n; ++i) {
      b.u32(spec.bitmaps[i].first);
      b.u32(0x80000000u | (languages + 24 * i));
    }
    const uint32_t data_entries = languages + 24 * n;
    for (uint32_t i = 0; i < n; ++i) {
      directory(1);
      if (i == 0) pe.first_language_entry = s.file_offset + b.size();
      b.u32(0x409);
      // Without the high bit, this offset points to a 16-byte data entry holding RVA, size and two
      // unused words.
      b.u32(data_entries + 16 * i);
    }
    pe.first_data_entry = s.file_offset + b.size();
    b.pad_to(b.size() + 16 * n);
    for (uint32_t i = 0; i < n; ++i) {
      // Each bitmap starts on a 4-byte boundary, and its data entry is patched with the RVA and
      // size.
      b.align(4);
      put_u32(b.data, data_entries + 16 * i, s.rva + uint32_t(b.size()));
      put_u32(b.data, data_entries + 16 * i + 4,
              uint32_t(spec.bitmaps[i].second.size()));
      b.append(spec.bitmaps[i].second);
    }
    resource_size = uint32_t(b.size());
  });

  place(sections[3], [&](Section& s) {
    reloc_rva = s.rva;
    pe.first_relocation_block = s.file_offset;
    s.content.u32(pe.text_rva);
    // One block covers the .text page: 8 header bytes and two 2-byte entries make 12, padded to 16
    // with zero entries.
    s.content.u32(16);
    for (uint32_t rva : pe.relocations) {
      // Type 3 in the top four bits, with the slot's offset inside the page in the low twelve.
      s.content.u16(uint16_t(0x3000 | (rva - pe.text_rva)));
    }
    s.content.pad_to(16);  // ABSOLUTE entries pad the block
  });

  // ---- headers ----
  Bytes h;
  h.u16(0x5a4d);
  h.pad_to(0x3c);
  // The offset of the PE signature is kept at 0x3c.
  h.u32(uint32_t(kNtOffset));
  h.pad_to(kNtOffset);
  pe.nt = h.size();
  h.u32(0x00004550);
  pe.file_header = h.size();
  h.u16(0x14c);
  h.u16(uint16_t(sections.size()));
  h.u32(0);
  h.u32(0);
  h.u32(0);
  // 224 bytes: 96 bytes of fixed fields plus 16 data directories of 8 bytes.
  h.u16(224);
  h.u16(0x2102);  // executable, 32-bit, DLL
  pe.optional = h.size();
  h.u16(0x10b);
  h.u16(0);
  h.u32(align_up(sections[0].content.size(), kFileAlign));
  h.u32(0);
  h.u32(0);
  h.u32(pe.text_rva);  // entry point
  h.u32(pe.text_rva);
  h.u32(sections[1].rva);
  h.u32(kImageBase);
  h.u32(kSectionAlign);
  h.u32(kFileAlign);
  h.u16(4), h.u16(0);  // OS version
  h.u16(0), h.u16(0);
  h.u16(4), h.u16(0);  // subsystem version
  h.u32(0);
  // After the last placement next_rva is the section-aligned end of .reloc, which covers every
  // section.
  h.u32(next_rva);  // size of image
  h.u32(kHeadersSize);
  h.u32(0);
  h.u16(2);  // Windows GUI
  h.u16(0);
  h.u32(0x100000), h.u32(0x1000), h.u32(0x100000), h.u32(0x1000);
  h.u32(0);
  h.u32(16);
  pe.data_directories = h.size();
  // Only entries 0, 1, 2 and 5 are set (exports, imports, resources and base relocations); the
  // rest stay zero.
  const std::pair<uint32_t, uint32_t> directories[16] = {
      {export_rva, export_size}, {import_rva, import_size},
      {resource_rva, resource_size}, {}, {}, {reloc_rva, 16}};
  for (const auto& [rva, size] : directories) {
    h.u32(rva);
    h.u32(size);
  }
  for (const Section& s : sections) {
    pe.section_header[s.name] = h.size();
    Bytes name;
    name.data.assign(s.name.begin(), s.name.end());
    name.pad_to(8);
    h.append(name.data);
    // Each 40-byte header holds the padded name, virtual size, RVA, raw size, raw offset, 12 zero
    // bytes and the characteristics.
    h.u32(uint32_t(s.content.size()));
    h.u32(s.rva);
    h.u32(align_up(s.content.size(), kFileAlign));
    h.u32(uint32_t(s.file_offset));
    h.pad_to(h.size() + 12);
    h.u32(s.characteristics);
  }
  // The headers end at 0x400, the first file offset given out by place, so each section lands at
  // its recorded offset.
  h.pad_to(kHeadersSize);
  for (Section& s : sections) {
    s.content.align(kFileAlign);
    h.append(s.content.data);
  }
  pe.bytes = std::move(h.data);
  return pe;
}

}  // namespace pe_test
