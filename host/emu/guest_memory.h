// The emulated machine's memory, backed by host buffers the machine owns.
//
// Every region is mapped into the emulator with uc_mem_map_ptr, so the host
// reads and writes module memory with memcpy instead of a call into the
// emulator per access (the runtime reads records field by field).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct uc_struct;

namespace gh {

class GuestMemory {
 public:
  static constexpr uint32_t kPageSize = 0x1000;

  GuestMemory();
  ~GuestMemory();
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  // Maps the pages covering [address, address + size), zero filled, with
  // the given UC_PROT_* permissions for module code (the host may always
  // write), and returns the host address of `address`. The emulator gets
  // `emulator_permissions` when given (the machine keeps execute back from
  // module images so that it sees their code first). Throws EmuFault
  // naming `purpose` if the range overlaps a mapped region or leaves the
  // 32-bit address space. With a `file` (a descriptor) the pages are its
  // first bytes mapped copy-on-write instead of zeros: they stay the file's
  // pages, shared with every other mapping of it, until written. The file
  // must reach the end of the last page.
  uint8_t* map(uc_struct* uc, uint32_t address, uint64_t size,
               uint32_t permissions, const std::string& purpose,
               uint32_t emulator_permissions = ~0u, int file = -1);
  // Changes the module's permissions of the pages covering the range (all
  // inside one region); the emulator gets them without execute when
  // `emulator_execute` is false.
  void protect(uc_struct* uc, uint32_t address, uint64_t size,
               uint32_t permissions, bool emulator_execute);
  // True if every byte of the range is mapped with all of `permissions`
  // (UC_PROT_*) for module code.
  bool allows(uint32_t address, uint64_t size, uint32_t permissions) const {
    const uintptr_t page = in_one_page(address, size);
    if (page != 0) return (page & permissions) == permissions;
    return allows_across(address, size, permissions);
  }

  // Host address of [address, address + size) if the range lies inside one
  // region, else null.
  uint8_t* find(uint32_t address, uint64_t size) const {
    if (const uintptr_t page = in_one_page(address, size))
      return host_of(page) + (address & kOffsetMask);
    return find_across(address, size);
  }

  // Copy across regions; a range touching an unmapped byte throws EmuFault.
  void read(uint32_t address, void* out, size_t size) const {
    if (const uintptr_t page = in_one_page(address, size))
      __builtin_memcpy(out, host_of(page) + (address & kOffsetMask), size);
    else
      read_across(address, out, size);
  }
  void write(uint32_t address, const void* in, size_t size) {
    if (const uintptr_t page = in_one_page(address, size))
      __builtin_memcpy(host_of(page) + (address & kOffsetMask), in, size);
    else
      write_across(address, in, size);
  }
  // A write the host makes on the module's behalf (through a pointer the
  // module gave): every page must be writable for module code, else
  // EmuFault and nothing is written.
  void write_as_module(uint32_t address, const void* in, size_t size);
  bool is_mapped(uint32_t address, uint64_t size) const {
    return in_one_page(address, size) != 0 || is_mapped_across(address, size);
  }

 private:
  // Every mapped page has an entry in a two-level table (4 MiB of address
  // space per second-level block): the host address of the page with the
  // module's UC_PROT_* bits in its low bits (host pages are page aligned).
  // Reads of a record field look up one entry instead of searching regions.
  static constexpr uint32_t kOffsetMask = kPageSize - 1;
  static constexpr int kBlockBits = 10;  // pages per block: 1024
  using Block = uintptr_t[1u << kBlockBits];

  static uint8_t* host_of(uintptr_t entry) {
    return reinterpret_cast<uint8_t*>(entry & ~uintptr_t(kOffsetMask));
  }
  uintptr_t entry(uint32_t address) const {
    const Block* block = blocks_[address >> 22];
    return block ? (*block)[(address >> 12) & ((1u << kBlockBits) - 1)] : 0;
  }
  // The page's entry if [address, address + size) is a non-empty range
  // inside one mapped page, else 0.
  uintptr_t in_one_page(uint32_t address, uint64_t size) const {
    if (size == 0 || (address & kOffsetMask) + size > kPageSize) return 0;
    return entry(address);
  }
  void set_entry(uint32_t address, uintptr_t value);

  bool allows_across(uint32_t address, uint64_t size, uint32_t permissions) const;
  uint8_t* find_across(uint32_t address, uint64_t size) const;
  void read_across(uint32_t address, void* out, size_t size) const;
  void write_across(uint32_t address, const void* in, size_t size);
  bool is_mapped_across(uint32_t address, uint64_t size) const;

  struct Region {
    uint64_t begin, end;
    uint8_t* host;
  };
  const Region* region_at(uint64_t address) const;

  std::vector<Region> regions_;  // sorted by begin, never overlapping
  Block* blocks_[1024] = {};
};

}  // namespace gh
