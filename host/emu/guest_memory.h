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
  // write), and returns the host address of `address`. The emulator gets
  // `emulator_permissions` when given (the machine keeps execute back from
  // module images so that it sees their code first). Throws EmuFault
  // naming `purpose` if the range overlaps a mapped region or leaves the
  // 32-bit address space.
  uint8_t* map(uc_struct* uc, uint32_t address, uint64_t size,
               uint32_t permissions, const std::string& purpose,
               uint32_t emulator_permissions = ~0u);
  // Changes the module's permissions of the pages covering the range (all
  // inside one region); the emulator gets them without execute when
  // `emulator_execute` is false.
  void protect(uc_struct* uc, uint32_t address, uint64_t size,
               uint32_t permissions, bool emulator_execute);
  // True if every byte of the range is mapped with all of `permissions`
  // (UC_PROT_*) for module code.
  bool allows(uint32_t address, uint64_t size, uint32_t permissions) const;

  // Host address of [address, address + size) if the range lies inside one
  // region, else null.
  uint8_t* find(uint32_t address, uint64_t size) const;

  // Copy across regions; a range touching an unmapped byte throws EmuFault.
  void read(uint32_t address, void* out, size_t size) const;
  void write(uint32_t address, const void* in, size_t size);
  // A write the host makes on the module's behalf (through a pointer the
  // module gave): every page must be writable for module code, else
  // EmuFault and nothing is written.
  void write_as_module(uint32_t address, const void* in, size_t size);
  bool is_mapped(uint32_t address, uint64_t size) const;

 private:
  struct Region {
    uint64_t begin, end;
    uint8_t* host;
    std::vector<uint8_t> permissions;  // per page, as module code sees it
  };
  const Region* region_at(uint64_t address) const;

  std::vector<Region> regions_;  // sorted by begin, never overlapping
};

}  // namespace gh
