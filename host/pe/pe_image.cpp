// Headers, section table and the loader's mapping of a PE32 image; the data
// directories are read by pe_tables.cpp and pe_resources.cpp.
#include "host/pe/pe_image.h"
#include "host/pe/file_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "host/pe/byte_reader.h"
#include "host/pe/hex.h"
#include "host/pe/pe_directories.h"

namespace gh {
namespace {

using detail::ByteReader;
using detail::DataDirectory;

// These are the only machine and optional-header magic accepted: 32-bit x86 images in the PE32
// layout.
constexpr uint16_t kMachineI386 = 0x14c;
constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 20;
// PE32's fixed fields end at byte 96. The directory count sits at 92, and 8-byte directory entries
// follow.
constexpr uint32_t kOptionalFixedSize = 96;  // up to the data directories
constexpr uint32_t kMaxDirectories = 16;
// A gauge module is a few hundred kilobytes; anything near this is hostile.
constexpr uint32_t kMaxImageSize = 64u << 20;
constexpr uint64_t kMaxFileSize = 64u << 20;

enum Directory { kExport = 0, kImport = 1, kResource = 2, kBaseReloc = 5,
                 kTls = 9 };

// What read_headers passes on: where the section table starts, its entry count, and the directory
// entries, zero beyond the declared count.
struct Headers {
  uint64_t section_table = 0;
  uint32_t section_count = 0;
  std::array<DataDirectory, kMaxDirectories> directories{};
};

// v & (v - 1) clears the lowest set bit, so only a single set bit gives 0. 0x1000 passes; 0x1800
// leaves 0x1000 and fails.
bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Follows the offset at 0x3C to the PE signature, then reads the file header and PE32 optional
// header into image. Each is checked against the file before use, and the sizes against each
// other.
Headers read_headers(const ByteReader& file, PeImage& image) {
  file.require(0, 64, "DOS header");
  if (file.u16(0, "DOS header") != 0x5a4d) {
    throw PeError("missing MZ signature: not a PE file");
  }
  // The offset is held in 64 bits, so nt + 4 and the later header offsets cannot wrap even for an
  // offset near 2^32.
  const uint64_t nt = file.u32(0x3c, "DOS header");
  if (file.u32(nt, "PE signature") != 0x00004550) {
    throw PeError("missing PE signature at offset " + hex(nt));
  }
  const uint64_t fh = nt + 4;
  file.require(fh, kFileHeaderSize, "file header");
  image.machine = file.u16(fh, "file header");
  if (image.machine != kMachineI386) {
    throw PeError("machine " + hex(image.machine) + " is not i386");
  }
  Headers h;
  h.section_count = file.u16(fh + 2, "file header");
  if (h.section_count == 0 || h.section_count > kMaxSections) {
    throw PeError("section count " + std::to_string(h.section_count) +
                  " is out of range (1 to 96)");
  }
  const uint32_t optional_size = file.u16(fh + 16, "file header");
  image.characteristics = file.u16(fh + 18, "file header");

  const uint64_t oh = fh + kFileHeaderSize;
  // Checked before any optional field is read, so every fixed offset up to 92 lies within the
  // declared header as well as the file.
  if (optional_size < kOptionalFixedSize) {
    throw PeError("optional header is too small (" +
                  std::to_string(optional_size) + " bytes)");
  }
  file.require(oh, optional_size, "optional header");
  const uint16_t magic = file.u16(oh, "optional header");
  if (magic != kMagicPe32) {
    throw PeError("optional header magic " + hex(magic) + " is not PE32");
  }
  image.entry_rva = file.u32(oh + 16, "optional header");
  image.image_base = file.u32(oh + 28, "optional header");
  image.section_alignment = file.u32(oh + 32, "optional header");
  image.file_alignment = file.u32(oh + 36, "optional header");
  image.major_os_version = file.u16(oh + 40, "optional header");
  image.minor_os_version = file.u16(oh + 42, "optional header");
  image.major_subsystem_version = file.u16(oh + 48, "optional header");
  image.minor_subsystem_version = file.u16(oh + 50, "optional header");
  image.size_of_image = file.u32(oh + 56, "optional header");
  image.size_of_headers = file.u32(oh + 60, "optional header");
  image.subsystem = file.u16(oh + 68, "optional header");
  image.dll_characteristics = file.u16(oh + 70, "optional header");

  if (!power_of_two(image.section_alignment) ||
      !power_of_two(image.file_alignment)) {
    throw PeError("section alignment " + hex(image.section_alignment) +
                  " or file alignment " + hex(image.file_alignment) +
                  " is not a power of two");
  }
  if (image.size_of_image == 0 || image.size_of_image > kMaxImageSize) {
    throw PeError("size of image " + hex(image.size_of_image) +
                  " is out of range (at most 64 MiB)");
  }
  // Bounding the headers by both the image and the file lets map_image copy them without another
  // check.
  if (image.size_of_headers > image.size_of_image ||
      image.size_of_headers > file.size()) {
    throw PeError("size of headers " + hex(image.size_of_headers) +
                  " exceeds the image or the file");
  }
  if (image.entry_rva >= image.size_of_image) {
    throw PeError("entry point " + hex(image.entry_rva) +
                  " lies outside the image");
  }

  // Counts above 16 are clamped and their extra entries ignored; 16 entries need 96 + 16 x 8 = 224
  // bytes of optional header.
  const uint32_t directory_count =
      std::min(file.u32(oh + 92, "optional header"), kMaxDirectories);
  if (kOptionalFixedSize + uint64_t(directory_count) * 8 > optional_size) {
    throw PeError("data directories run past the optional header");
  }
  for (uint32_t i = 0; i < directory_count; ++i) {
    const uint64_t at = oh + kOptionalFixedSize + uint64_t(i) * 8;
    DataDirectory& d = h.directories[i];
    d = {file.u32(at, "data directory"), file.u32(at + 4, "data directory")};
    // Only present entries are checked. The sum is taken in 64 bits, so rva 0xFFFFF000 with size
    // 0x2000 is refused instead of wrapping.
    if (d.present() && uint64_t(d.rva) + d.size > image.size_of_image) {
      throw PeError("data directory " + std::to_string(i) + " (rva " +
                    hex(d.rva) + ", size " + hex(d.size) +
                    ") lies outside the image");
    }
  }
  // The table follows the optional header's declared size, not the end of the directories read.
  h.section_table = oh + optional_size;
  return h;
}

// Checks that each section's raw data lies in the file and its virtual range lies in the image
// after the headers. It then sorts by address to find overlaps; image.sections keeps file order.
void read_sections(const ByteReader& file, const Headers& h, PeImage& image) {
  file.require(h.section_table, uint64_t(h.section_count) * kSectionHeaderSize,
               "section table");
  for (uint32_t i = 0; i < h.section_count; ++i) {
    const uint64_t at = h.section_table + uint64_t(i) * kSectionHeaderSize;
    PeSection s;
    const auto raw_name = file.bytes(at, 8, "section table");
    // The name ends at the first NUL, or runs all 8 bytes when there is none.
    s.name.assign(raw_name.begin(),
                  std::find(raw_name.begin(), raw_name.end(), uint8_t(0)));
    s.virtual_size = file.u32(at + 8, "section table");
    s.virtual_address = file.u32(at + 12, "section table");
    s.raw_size = file.u32(at + 16, "section table");
    s.raw_offset = file.u32(at + 20, "section table");
    s.characteristics = file.u32(at + 36, "section table");

    const std::string label = "section " + s.name;
    // A section without raw data has nothing to copy, so its raw offset is not checked.
    if (s.raw_size != 0 && !file.fits(s.raw_offset, s.raw_size)) {
      throw PeError(label + " raw data runs past end of file");
    }
    // The loader reserves virtual_size bytes (raw_size when that is 0).
    const uint64_t extent = s.virtual_size ? s.virtual_size : s.raw_size;
    if (s.virtual_address + extent > image.size_of_image) {
      throw PeError(label + " (rva " + hex(s.virtual_address) + ", size " +
                    hex(extent) + ") lies outside the image");
    }
    if (s.virtual_address < image.size_of_headers) {
      throw PeError(label + " overlaps the headers");
    }
    image.sections.push_back(std::move(s));
  }

  std::vector<const PeSection*> by_address;
  for (const PeSection& s : image.sections) by_address.push_back(&s);
  std::sort(by_address.begin(), by_address.end(),
            [](const PeSection* a, const PeSection* b) {
              return a->virtual_address < b->virtual_address;
            });
  for (size_t i = 1; i < by_address.size(); ++i) {
    const PeSection& a = *by_address[i - 1];
    const uint64_t a_end =
        uint64_t(a.virtual_address) + (a.virtual_size ? a.virtual_size
                                                      : a.raw_size);
    // Once sorted, comparing neighbours suffices: a section at 0x1000 spanning 0x1800 ends at
    // 0x2800 and overlaps one starting at 0x2000.
    if (a_end > by_address[i]->virtual_address) {
      throw PeError("section " + by_address[i]->name + " overlaps section " +
                    a.name);
    }
  }
}

// Headers and section data at their RVAs, the rest zero. Bounds were all
// checked by read_headers and read_sections.
void map_image(std::span<const uint8_t> file, PeImage& image) {
  // Zero-filled, so gaps between sections and any tail past a section's raw data read as zero.
  std::vector<uint8_t> mapped(image.size_of_image, 0);
  std::copy_n(file.begin(), image.size_of_headers, mapped.begin());
  for (const PeSection& s : image.sections) {
    const uint32_t extent = s.virtual_size ? s.virtual_size : s.raw_size;
    // Raw data longer than the virtual extent is cut to it; what remains fits the file and, by
    // read_sections, the image.
    const uint32_t copied = std::min(s.raw_size, extent);
    std::copy_n(file.begin() + s.raw_offset, copied,
                mapped.begin() + s.virtual_address);
  }
  image.mapped = ImageBytes(std::move(mapped));
}

}  // namespace

ImageBytes::operator const std::vector<uint8_t>&() const {
  static const std::vector<uint8_t> none;
  return shared_ ? shared_->bytes : none;
}

// Copy on write: bytes that another ImageBytes shares are copied first, so the change reaches only
// this one. An empty one yields an empty span.
std::span<uint8_t> ImageBytes::own() {
  if (!shared_) return {};
  // A file already made holds the old bytes: the changed ones get their own.
  if (shared_.use_count() > 1 || shared_->fd >= 0)
    shared_ = std::make_shared<Shared>(shared_->bytes);
  return shared_->bytes;
}

ImageBytes::Shared::~Shared() {
  if (fd >= 0) close(fd);
}

// Creates, at most once per shared buffer, an anonymous memory file holding the bytes padded with
// zeros to whole 4 KiB pages. On failure the descriptor stays -1, and the call still counts as
// done, so later calls return -1.
int ImageBytes::file() const {
  if (!shared_) return -1;
  Shared& s = *shared_;
  std::call_once(s.file_made, [&s] {
    constexpr size_t page = 0x1000;
    // Rounded up to whole pages: 0x2345 bytes give a length of 0x3000.
    const size_t length = (s.bytes.size() + page - 1) / page * page;
    const int fd = memfd_create("gauge module image", MFD_CLOEXEC);
    if (fd < 0) return;
    bool written = ftruncate(fd, off_t(length)) == 0;
    // pwrite may write less than asked, so the loop continues from where it stopped; a zero or
    // negative result ends it as a failure.
    for (size_t at = 0; written && at < s.bytes.size();) {
      const ssize_t n = pwrite(fd, s.bytes.data() + at, s.bytes.size() - at, off_t(at));
      written = n > 0;
      if (written) at += size_t(n);
    }
    if (written)
      s.fd = fd;
    else
      close(fd);
  });
  return s.fd;
}

// Headers and sections are validated before mapping, and the directories are read from the mapped
// image, so their RVAs are checked against size_of_image rather than the file.
PeImage PeImage::parse(std::span<const uint8_t> file) {
  PeImage image;
  const ByteReader in(file, "runs past end of file");
  const Headers h = read_headers(in, image);
  read_sections(in, h, image);
  map_image(file, image);

  const ByteReader mapped(image.mapped, "lies outside the image");
  const auto& dirs = h.directories;
  if (dirs[kBaseReloc].present()) {
    image.relocations = detail::read_relocations(mapped, dirs[kBaseReloc]);
  }
  if (dirs[kImport].present()) {
    image.imports = detail::read_imports(mapped, dirs[kImport]);
  }
  if (dirs[kExport].present()) {
    image.exports = detail::read_exports(mapped, dirs[kExport]);
  }
  if (dirs[kResource].present()) {
    image.resources = detail::read_resources(mapped, dirs[kResource]);
  }
  image.has_tls = dirs[kTls].present();
  return image;
}

// Adds new_base - image_base to each 32-bit fixup. Every RVA is checked first, so a bad entry
// leaves the bytes untouched. Moving from 0x20000000 to 0x10000000 gives delta 0xF0000000, which
// wraps to a subtraction.
void PeImage::relocate(uint32_t new_base) {
  const uint32_t delta = new_base - image_base;  // modulo 2^32, as a loader
  for (uint32_t rva : relocations)
    if (uint64_t(rva) + 4 > mapped.size())
      throw PeError("relocation at " + hex(rva) + " lies outside the image");
  const std::span<uint8_t> bytes = mapped.own();
  for (uint32_t rva : relocations) {
    uint32_t value;
    std::memcpy(&value, &bytes[rva], 4);  // host is little-endian like i386
    value += delta;
    std::memcpy(&bytes[rva], &value, 4);
  }
  // Set last, so a later relocate computes its delta from the base now applied.
  image_base = new_base;
}

const PeExport* PeImage::find_export(std::string_view name) const {
  const auto it = std::find_if(exports.begin(), exports.end(),
                               [&](const PeExport& e) { return e.name == name; });
  return it == exports.end() ? nullptr : &*it;
}

const PeResource* PeImage::find_bitmap(uint32_t id) const {
  // Resource type 2 holds bitmaps; the first entry matching type and id is returned.
  constexpr uint32_t kBitmapType = 2;
  const auto it = std::find_if(resources.begin(), resources.end(),
                               [&](const PeResource& r) {
                                 return r.type == kBitmapType && r.id == id;
                               });
  return it == resources.end() ? nullptr : &*it;
}

std::span<const uint8_t> PeImage::resource_bytes(const PeResource& r) const {
  const ByteReader image(mapped, "lies outside the image");
  return image.bytes(r.rva, r.size, "resource data");
}

// Reads the whole file, at most kMaxFileSize, turns read failures into PeError, and prefixes any
// parse error with the path.
PeImage load_pe_file(const std::string& path) {
  const FileBytes file = read_regular_file(path, kMaxFileSize);
  if (file.too_large) throw PeError(path + ": file size is out of range (at most 64 MiB)");
  if (!file.problem.empty()) throw PeError(path + ": " + file.problem);
  // FileBytes holds a std::string, so its bytes are copied into a uint8_t vector for parse.
  const std::vector<uint8_t> bytes(file.bytes.begin(), file.bytes.end());
  try {
    return PeImage::parse(bytes);
  } catch (const PeError& e) {
    throw PeError(path + ": " + e.what());
  }
}

}  // namespace gh
