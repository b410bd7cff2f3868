// The resource tree: type, then id, then language, then a data entry.
//
// Offsets inside the tree are relative to its root and come from the file,
// so a hostile tree can point back at itself, nest without end or make
// many directories share one long entry list. The walk therefore has a fixed
// depth of three directory levels, refuses to visit any directory twice and
// stops after a fixed number of entries.
#include <array>
#include <set>
#include <string>

#include "host/pe/hex.h"
#include "host/pe/pe_directories.h"

namespace gh::detail {
namespace {

constexpr uint32_t kDirectoryHeader = 16, kEntrySize = 8, kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr int kLevels = 3;  // type, id, language
// Directories may share entry bytes, so the walk also counts entries; a
// module holds a few dozen.
constexpr uint32_t kMaxEntries = 1u << 20;

class ResourceWalk {
 public:
  ResourceWalk(const ByteReader& image, uint32_t root)
      : image_(image), root_(root) {}

  std::vector<PeResource> run() {
    visit(0, 0, {});
    return std::move(found_);
  }

 private:
  // `path` holds the numeric names of the levels above this directory.
  void visit(uint32_t offset, int level, std::array<uint32_t, kLevels> path) {
    if (!visited_.insert(offset).second) {
      throw PeError("resource directory at offset " + hex(offset) +
                    " is reached twice (cyclic or shared tree)");
    }
    const uint64_t at = uint64_t(root_) + offset;
    const std::string where = "resource directory at offset " + hex(offset);
    image_.require(at, kDirectoryHeader, where);
    const uint32_t count = uint32_t(image_.u16(at + 12, where)) +
                           image_.u16(at + 14, where);
    image_.require(at + kDirectoryHeader, uint64_t(count) * kEntrySize,
                   where + " entries");
    entries_seen_ += count;
    if (entries_seen_ > kMaxEntries) {
      throw PeError("resource tree has more than " +
                    std::to_string(kMaxEntries) + " entries");
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entry = at + kDirectoryHeader + uint64_t(i) * kEntrySize;
      const uint32_t name = image_.u32(entry, where);
      const uint32_t target = image_.u32(entry + 4, where);
      // Entries named by a string are not used by any module; only the
      // numeric ones are read.
      if (name & kHighBit) continue;
      path[level] = name;
      const bool is_directory = (target & kHighBit) != 0;
      const uint32_t child = target & ~kHighBit;
      if (level + 1 < kLevels) {
        if (!is_directory) {
          throw PeError(where + " holds data at level " +
                        std::to_string(level + 1) +
                        " (expected type, id and language levels)");
        }
        visit(child, level + 1, path);
      } else {
        if (is_directory) {
          throw PeError(where +
                        " nests deeper than type, id and language levels");
        }
        add_data(child, path);
      }
    }
  }

  void add_data(uint32_t offset, const std::array<uint32_t, kLevels>& path) {
    const uint64_t at = uint64_t(root_) + offset;
    const std::string where = "resource data entry at offset " + hex(offset);
    image_.require(at, kDataEntrySize, where);
    PeResource r{.type = path[0],
                 .id = path[1],
                 .language = path[2],
                 .rva = image_.u32(at, where),
                 .size = image_.u32(at + 4, where)};
    image_.require(r.rva, r.size,
                   "resource " + std::to_string(r.type) + "/" +
                       std::to_string(r.id) + " data (rva " + hex(r.rva) +
                       ", size " + hex(r.size) + ")");
    found_.push_back(r);
  }

  const ByteReader& image_;
  uint32_t root_;
  std::set<uint32_t> visited_;
  uint64_t entries_seen_ = 0;
  std::vector<PeResource> found_;
};

}  // namespace

std::vector<PeResource> read_resources(const ByteReader& image,
                                       DataDirectory dir) {
  return ResourceWalk(image, dir.rva).run();
}

}  // namespace gh::detail
