/*
 * Backs the emulated 32-bit address space with host mmap buffers that Unicorn shares through
 * uc_mem_map_ptr, so host reads and writes are plain memcpy. map and protect keep two views in
 * step: a sorted list of regions and a two-level page table whose entries hold a page's host
 * address with the module's permission bits in its low bits. The inline fast paths in the header
 * resolve a range within one page through the table. The *_across functions handle the other
 * ranges by walking regions. The module's permissions in the table may differ from those given to
 * the emulator.
 */
#include "host/emu/guest_memory.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "host/emu/machine.h"
#include "host/pe/hex.h"

namespace gh {


GuestMemory::GuestMemory() = default;

GuestMemory::~GuestMemory() {
  // Each region is a separate mmap, freed with its own length; blocks were allocated as uintptr_t
  // arrays.
  for (const Region& r : regions_) munmap(r.host, r.end - r.begin);
  for (Block* block : blocks_) delete[] reinterpret_cast<uintptr_t*>(block);
}

void GuestMemory::set_entry(uint32_t address, uintptr_t value) {
  // Bits 22-31 pick one of the 1024 blocks. A block is created value-initialised on first use, so
  // entries never set read as 0, meaning unmapped.
  Block*& block = blocks_[address >> 22];
  if (!block) block = reinterpret_cast<Block*>(new uintptr_t[1u << kBlockBits]());
  (*block)[(address >> 12) & ((1u << kBlockBits) - 1)] = value;
}

uint8_t* GuestMemory::map(uc_struct* uc, uint32_t address, uint64_t size,
                          uint32_t permissions, const std::string& purpose,
                          uint32_t emulator_permissions, int file) {
  // Rounds out to whole pages. For example, address 0x10000800 with size 0x1000 gives begin
  // 0x10000000 and end 0x10002000.
  const uint64_t begin = address & ~uint64_t(kPageSize - 1);
  const uint64_t end = (uint64_t(address) + size + kPageSize - 1) &
                       ~uint64_t(kPageSize - 1);
  // end is 64-bit, so a range ending exactly at 4 GiB (end == 1 << 32) is accepted.
  if (size == 0 || end > (uint64_t(1) << 32))
    throw EmuFault("cannot map " + purpose + " at " + hex(address) +
                   ": size " + std::to_string(size) +
                   " is empty or leaves the 32-bit address space");
  for (const Region& r : regions_)
    if (begin < r.end && r.begin < end)
      throw EmuFault("cannot map " + purpose + " at " + hex(address) +
                     ": overlaps mapped memory " + hex(uint32_t(r.begin)) +
                     ".." + hex(uint32_t(r.end - 1)));

  void* host = file >= 0
                   ? mmap(nullptr, end - begin, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_NORESERVE, file, 0)
                   : mmap(nullptr, end - begin, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (host == MAP_FAILED)
    throw EmuFault("cannot map " + purpose + ": out of host memory");
  if (emulator_permissions == ~0u) emulator_permissions = permissions;
  // If the emulator refuses, the buffer is released before the throw, and neither the table nor
  // the region list has been touched.
  if (uc_err err = uc_mem_map_ptr(uc, begin, end - begin, emulator_permissions,
                                  host);
      err != UC_ERR_OK) {
    munmap(host, end - begin);
    throw EmuFault("cannot map " + purpose + " at " + hex(address) + ": " +
                   uc_strerror(err));
  }
  Region region{begin, end, static_cast<uint8_t*>(host)};
  // mmap returns page-aligned memory, so the low 12 bits of each host address are free to carry
  // the UC_PROT_* bits.
  for (uint64_t page = begin; page < end; page += kPageSize)
    set_entry(uint32_t(page),
              reinterpret_cast<uintptr_t>(region.host + (page - begin)) |
                  (permissions & UC_PROT_ALL));
  // upper_bound keeps regions_ sorted by begin, which region_at relies on.
  regions_.insert(std::upper_bound(regions_.begin(), regions_.end(), region,
                                   [](const Region& a, const Region& b) {
                                     return a.begin < b.begin;
                                   }),
                  region);
  return region.host + (address - begin);
}

// The first region beginning after `address` is found; only the one before it can contain
// `address`.
const GuestMemory::Region* GuestMemory::region_at(uint64_t address) const {
  auto it = std::upper_bound(
      regions_.begin(), regions_.end(), address,
      [](uint64_t a, const Region& r) { return a < r.begin; });
  if (it == regions_.begin()) return nullptr;
  --it;
  return address < it->end ? &*it : nullptr;
}

// The whole range must lie in one region: neighbouring regions are separate host buffers and not
// contiguous on the host.
uint8_t* GuestMemory::find_across(uint32_t address, uint64_t size) const {
  const Region* r = region_at(address);
  if (!r || uint64_t(address) + size > r->end) return nullptr;
  return r->host + (address - r->begin);
}

// Copies region by region across adjacent regions. On reaching a gap it throws after the bytes
// before the gap are already in `out`.
void GuestMemory::read_across(uint32_t address, void* out, size_t size) const {
  auto* dst = static_cast<uint8_t*>(out);
  for (uint64_t at = address, left = size; left > 0;) {
    const Region* r = region_at(at);
    if (!r)
      throw EmuFault("host read of unmapped memory at " + hex(uint32_t(at)) +
                     " (" + std::to_string(size) + " bytes from " +
                     hex(address) + ")");
    const uint64_t n = std::min(left, r->end - at);
    std::memcpy(dst, r->host + (at - r->begin), n);
    dst += n, at += n, left -= n;
  }
}

// As with read_across, the bytes before a gap have already been written when the exception is
// thrown.
void GuestMemory::write_across(uint32_t address, const void* in, size_t size) {
  auto* src = static_cast<const uint8_t*>(in);
  for (uint64_t at = address, left = size; left > 0;) {
    const Region* r = region_at(at);
    if (!r)
      throw EmuFault("host write to unmapped memory at " + hex(uint32_t(at)) +
                     " (" + std::to_string(size) + " bytes from " +
                     hex(address) + ")");
    const uint64_t n = std::min(left, r->end - at);
    std::memcpy(r->host + (at - r->begin), src, n);
    src += n, at += n, left -= n;
  }
}

void GuestMemory::protect(uc_struct* uc, uint32_t address, uint64_t size,
                          uint32_t permissions, bool emulator_execute) {
  const uint64_t begin = address & ~uint64_t(kPageSize - 1);
  const uint64_t end = (uint64_t(address) + size + kPageSize - 1) &
                       ~uint64_t(kPageSize - 1);
  auto* r = const_cast<Region*>(region_at(begin));
  if (size == 0 || !r || end > r->end)
    throw EmuFault("cannot protect " + hex(address) + ": size " +
                   std::to_string(size) + " is not inside one mapped region");
  // Withholding execute from the emulator makes its fetches fail into the invalid-memory hook,
  // while the table still records execute for the module.
  const uint32_t emulator =
      emulator_execute ? permissions : permissions & ~uint32_t(UC_PROT_EXEC);
  if (uc_err err = uc_mem_protect(uc, begin, end - begin, emulator);
      err != UC_ERR_OK)
    throw EmuFault("cannot protect " + hex(address) + ": " + uc_strerror(err));
  // Each entry keeps its host address and has only its permission bits replaced.
  for (uint64_t page = begin; page < end; page += kPageSize)
    set_entry(uint32_t(page),
              reinterpret_cast<uintptr_t>(host_of(entry(uint32_t(page)))) |
                  (permissions & UC_PROT_ALL));
}

bool GuestMemory::allows_across(uint32_t address, uint64_t size,
                                uint32_t permissions) const {
  // With a size of 0, only the address is checked to be inside a region; no permission is tested.
  if (size == 0) return region_at(address) != nullptr;
  for (uint64_t page = address & ~uint64_t(kOffsetMask), end = uint64_t(address) + size;
       page < end; page += kPageSize) {
    // A range reaching past 4 GiB is refused rather than wrapping to low addresses.
    if (page > UINT32_MAX) return false;
    const uintptr_t e = entry(uint32_t(page));
    if (e == 0 || (e & permissions) != permissions) return false;
  }
  return true;
}

void GuestMemory::write_as_module(uint32_t address, const void* in,
                                  size_t size) {
  if (!allows(address, size, UC_PROT_WRITE))
    throw EmuFault("host write for the module to " + hex(address) + " (" +
                   std::to_string(size) +
                   " bytes): not memory the module may write");
  write(address, in, size);
}

// Steps from region to region, so adjacent regions satisfy a range spanning them; a size of 0 is
// always true.
bool GuestMemory::is_mapped_across(uint32_t address, uint64_t size) const {
  for (uint64_t at = address, end = address + size; at < end;) {
    const Region* r = region_at(at);
    if (!r) return false;
    at = r->end;
  }
  return true;
}

}  // namespace gh
