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

  GuestMemory() = default;
  ~GuestMemory();
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  // Maps the pages covering [address, address + size), zero filled, with
  // the given UC_PROT_* permissions for module code (the host may always
  // write), and returns the host address of `address`. Throws EmuFault
  // naming `purpose` if the range overlaps a mapped region or leaves the
  // 32-bit address space.
  uint8_t* map(uc_struct* uc, uint32_t address, uint64_t size,
               uint32_t permissions, const std::string& purpose);

  // Host address of [address, address + size) if the range lies inside one
  // region, else null.
  uint8_t* find(uint32_t address, uint64_t size) const;

  // Copy across regions; a range touching an unmapped byte throws EmuFault.
  void read(uint32_t address, void* out, size_t size) const;
  void write(uint32_t address, const void* in, size_t size);
  bool is_mapped(uint32_t address, uint64_t size) const;

 private:
  struct Region {
    uint64_t begin, end;
    uint8_t* host;
  };
  const Region* region_at(uint64_t address) const;

  std::vector<Region> regions_;  // sorted by begin, never overlapping
};

}  // namespace gh
