// A bounds-checked reader for 32-bit PE files (gauge modules).
//
// Every offset, size and count read from the file is checked before use; a
// malformed file raises PeError with one line saying what was wrong. The
// reader never crashes or hangs on hostile input.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

struct PeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PeSection {
  std::string name;
  uint32_t virtual_address = 0, virtual_size = 0;
  uint32_t raw_offset = 0, raw_size = 0;
  uint32_t characteristics = 0;
};

struct PeImport {
  std::string dll;       // as written, e.g. "msvcrt.dll"
  std::string name;      // imported by name; ordinal imports are rejected
  uint32_t iat_rva = 0;  // the address slot the loader fills
};

struct PeExport {
  std::string name;
  uint32_t rva = 0;
};

struct PeResource {
  uint32_t type = 0, id = 0, language = 0;
  uint32_t rva = 0, size = 0;
};

// The bytes of a mapped image, shared by copies of the PeImage that holds
// them: every placement of a module loads from one parse of its file and
// maps its own copy into its machine from these. A copy that changes its
// bytes (relocate) takes bytes of its own first; the others keep theirs.
class ImageBytes {
 public:
  ImageBytes() = default;
  explicit ImageBytes(std::vector<uint8_t> bytes)
      : shared_(std::make_shared<Shared>(std::move(bytes))) {}

  size_t size() const { return shared_ ? shared_->bytes.size() : 0; }
  const uint8_t* data() const { return shared_ ? shared_->bytes.data() : nullptr; }
  const uint8_t& operator[](size_t i) const { return shared_->bytes[i]; }
  operator std::span<const uint8_t>() const { return {data(), size()}; }
  operator const std::vector<uint8_t>&() const;
  // Bytes this copy may change, copied first if other copies hold them.
  std::span<uint8_t> own();
  // True if both copies read the same bytes (not a copy of them).
  bool shares_with(const ImageBytes& other) const { return shared_ == other.shared_; }

  // An in-memory file holding the bytes, then zeros to a whole number of
  // 4 KiB pages; made on first use and kept while any copy holds the bytes.
  // Machines map their copy of an image from it copy-on-write, so pages a
  // placement never writes (a module's pictures, its code) stay one copy
  // for all placements. -1 if the system cannot make one.
  int file() const;

 private:
  struct Shared {
    explicit Shared(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    std::vector<uint8_t> bytes;
    std::once_flag file_made;
    int fd = -1;
  };
  std::shared_ptr<Shared> shared_;
};

struct PeImage {
  uint16_t machine = 0, characteristics = 0;
  uint16_t subsystem = 0, dll_characteristics = 0;
  uint16_t major_os_version = 0, minor_os_version = 0;
  uint16_t major_subsystem_version = 0, minor_subsystem_version = 0;
  uint32_t image_base = 0, size_of_image = 0, size_of_headers = 0;
  uint32_t entry_rva = 0, section_alignment = 0, file_alignment = 0;
  bool has_tls = false;
  std::vector<PeSection> sections;
  std::vector<uint32_t> relocations;  // RVAs of 32-bit HIGHLOW fixups
  std::vector<PeImport> imports;
  std::vector<PeExport> exports;
  std::vector<PeResource> resources;  // numeric ids only (type, id, lang)
  // The image as the loader lays it out: size_of_image bytes, headers and
  // sections copied to their RVAs, the rest zero, still at image_base.
  // Copies of a PeImage share these bytes.
  ImageBytes mapped;

  // Parses a whole file; throws PeError.
  static PeImage parse(std::span<const uint8_t> file);

  // Applies the base relocations so the image runs at new_base (to this
  // copy's bytes only).
  void relocate(uint32_t new_base);

  const PeExport* find_export(std::string_view name) const;
  // Bitmap resource (type 2) by numeric id, or null.
  const PeResource* find_bitmap(uint32_t id) const;
  // The bytes of a resource inside `mapped` (checked at parse time).
  std::span<const uint8_t> resource_bytes(const PeResource& r) const;
};

// Reads and parses a file; errors name the path: "PATH: what was wrong".
PeImage load_pe_file(const std::string& path);

}  // namespace gh
