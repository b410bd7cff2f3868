// Loading a module: parse, map, bind imports, read Linkage, fill the
// services import, run the entry routine and module_init.
#include <algorithm>
#include <filesystem>

#include "host/runtime/gauge_runtime.h"
#include "host/runtime/module_imports.h"
#include "host/runtime/module_text.h"
#include "host/pe/hex.h"
#include "framework/record_layout.h"

namespace gh {

namespace L = layout;

namespace {

// Where a module goes when it cannot run at its own base.
inline constexpr uint32_t fallback_base = 0x10000000;
// A base below lowest_base, or an image ending past highest_end, makes map_image move the module
// to fallback_base.
inline constexpr uint32_t lowest_base = 0x00400000;
inline constexpr uint32_t highest_end = 0x60000000;  // the host arena starts here
// The Linkage gauge list's null end must be among its first max_gauges pointers, and ImportTable's
// zero entry among its first max_import_entries entries.
inline constexpr int max_gauges = 16;
inline constexpr int max_import_entries = 64;
// Reason code handed to the entry routine, as DLL_PROCESS_ATTACH is in DllMain.
inline constexpr uint32_t dll_process_attach = 1;

// A plain runtime_error; Impl::load wraps it in a LoadError that names the file.
[[noreturn]] void refuse(const std::string& message) { throw std::runtime_error(message); }

}  // namespace

void GaugeInstance::Impl::map_image() {
  // Computed in 64 bits, so image_base + size_of_image cannot wrap and slip under highest_end.
  uint64_t end = uint64_t(pe.image_base) + pe.size_of_image;
  base = pe.image_base;
  if (base < lowest_base || end > highest_end) {
    // A module without relocations can only run at its own base, so it is refused unless that base
    // is already fallback_base. Example: image_base 0x00010000 with relocations is moved to
    // 0x10000000.
    if (pe.relocations.empty() && pe.image_base != fallback_base)
      refuse("image base " + hex(pe.image_base) + " is unusable and the image has no relocations");
    pe.relocate(fallback_base);
    base = fallback_base;
  }
  machine.map_shared_image(base, pe.mapped, pe.size_of_image);
  protect_sections();
}

// As the Windows loader does: headers read only, each page as its sections
// say (pages shared by sections get every section's rights), so module
// code faults when it writes its code or constants, and the host refuses to
// write there on its behalf.
void GaugeInstance::Impl::protect_sections() {
  constexpr uint32_t page = 0x1000;
  // These are the section characteristics bits IMAGE_SCN_MEM_EXECUTE and IMAGE_SCN_MEM_WRITE.
  // Pages that no section covers, the headers among them, keep 0 and get neither right.
  constexpr uint32_t execute = 0x20000000, write = 0x80000000;
  const uint32_t pages = (pe.size_of_image + page - 1) / page;
  std::vector<uint32_t> rights(pages, 0);
  for (const PeSection& section : pe.sections) {
    // Uses the larger of virtual and raw size, clipped to the image, with the start rounded down
    // to its page. Example: a section at 0x1800 of size 0x1000 marks pages 1 and 2.
    const uint64_t size = std::max(section.virtual_size, section.raw_size);
    const uint64_t end = std::min<uint64_t>(uint64_t(section.virtual_address) + size,
                                            pe.size_of_image);
    for (uint64_t at = section.virtual_address / page * page; at < end; at += page)
      rights[at / page] |= section.characteristics & (execute | write);
  }
  // Each run of pages with equal rights is protected in one call. Example: rights 0, X, X, W give
  // three calls, covering 1, 2 and 1 pages.
  for (uint32_t first = 0; first < pages;) {
    uint32_t last = first;
    while (last + 1 < pages && rights[last + 1] == rights[first]) ++last;
    machine.protect_image(base + first * page, (last - first + 1) * page,
                          rights[first] & write, rights[first] & execute);
    first = last + 1;
  }
}

uint32_t GaugeInstance::Impl::read_pointer(uint32_t address, const char* what) const {
  if (!machine.is_mapped(address, 4)) refuse(std::string(what) + " lies outside the image");
  return machine.read_u32(address);
}

void GaugeInstance::Impl::read_linkage() {
  const PeExport* link = pe.find_export("Linkage");
  const PeExport* imports = pe.find_export("ImportTable");
  if (link == nullptr) refuse("does not export Linkage");
  if (imports == nullptr) refuse("does not export ImportTable");
  // Export RVAs are added to base after any relocation done in map_image.
  linkage = base + link->rva;
  import_table = base + imports->rva;
  if (!machine.is_mapped(linkage, L::linkage::size)) refuse("Linkage lies outside the image");
  uint32_t id = machine.read_u32(linkage + L::linkage::module_id);
  if (id != L::linkage::expected_module_id)
    refuse("Linkage module_id is " + hex(id) + ", expected 0x13");
  info.module_version = machine.read_u32(linkage + L::linkage::module_version);

  int gauges = 0;
  // The gauge list is a null-ended pointer array, and only its first entry is used as the gauge
  // header.
  for (;; ++gauges) {
    if (gauges >= max_gauges) refuse("Linkage gauge list has no null end");
    if (read_pointer(linkage + L::linkage::gauges + 4 * gauges, "Linkage gauge list") == 0) break;
  }
  if (gauges == 0) refuse("Linkage lists no gauge");
  header = machine.read_u32(linkage + L::linkage::gauges);
  // The header must fit the smaller 610 size before its version can be read. Only then is the
  // larger 800 size checked.
  if (!machine.is_mapped(header, L::gauge_header::size_610))
    refuse("gauge header lies outside the image");
  info.header_version = machine.read_u32(header + L::gauge_header::header_version);
  if (info.header_version != 610 && info.header_version != 800)
    refuse("gauge header version " + std::to_string(info.header_version) + " is not 610 or 800");
  if (info.header_version == 800 && !machine.is_mapped(header, L::gauge_header::size_800))
    refuse("version-800 gauge header lies outside the image");
  uint32_t name = read_pointer(header + L::gauge_header::gauge_name, "gauge header");
  if (name == 0 || !machine.is_mapped(name, 1)) refuse("gauge name lies outside the image");
  // At most 128 bytes of the name are read, then passed through printable_module_text.
  info.name = printable_module_text(machine.read_cstring(name, 128));
  info.size_x_mm = machine.read_u32(header + L::gauge_header::size_x_mm);
  uint32_t list = read_pointer(header + L::gauge_header::element_list, "gauge header");
  // element_list points at a variable that holds the root element. Only that variable is checked
  // here; the root is read through it later.
  if (list == 0 || !machine.is_mapped(list, 4)) refuse("element_list variable lies outside the image");
}

void GaugeInstance::Impl::fill_import_table() {
  bool filled = false;
  // Every entry with the services id gets the services_table address, and other ids are skipped.
  // load calls build_services_table just before this.
  for (int i = 0;; ++i) {
    if (i >= max_import_entries) refuse("ImportTable has no zero end entry");
    uint32_t entry = import_table + i * L::import_entry::size;
    if (!machine.is_mapped(entry, L::import_entry::size)) refuse("ImportTable runs outside the image");
    uint32_t id = machine.read_u32(entry + L::import_entry::import_id);
    if (id == 0) break;
    if (id != L::import_entry::services_id) continue;
    machine.write_as_module(entry + L::import_entry::import_table, &services_table, 4);
    filled = true;
  }
  if (!filled) refuse("ImportTable has no services entry 0x0F");
}

PeImage GaugeInstance::read_module(const std::string& path) {
  try {
    return load_pe_file(path);
  } catch (const std::exception& e) {
    throw LoadError(e.what());
  }
}

void GaugeInstance::Impl::load(const std::string& path, const PeImage& module) {
  info.module_file = std::filesystem::path(path).filename().string();
  pe = module;  // shares the image bytes with every placement of the module
  try {
    if (pe.machine != 0x14C) refuse("is not a 32-bit x86 module");
    map_image();
    bind_imports(machine, pe, base);
    if (pe.entry_rva != 0) {
      // The entry routine receives base as its module handle, the attach reason and a zero third
      // word, and must return 1.
      uint32_t ok = machine.call(base + pe.entry_rva, {base, dll_process_attach, 0},
                                 "entry routine");
      if (ok != 1) refuse("entry routine returned " + std::to_string(ok) + ", not 1");
    }
    // Read after the entry routine has run, so values that routine writes into module data are
    // seen.
    read_linkage();
    // Resolves bitmap resources by id in this Impl's pe. The lambda captures this, and gauge,
    // which holds the lambda, is owned by the same Impl.
    auto bitmaps = [this](uint32_t id) -> std::optional<std::span<const uint8_t>> {
      const PeResource* res = pe.find_bitmap(id);
      if (res == nullptr) return std::nullopt;
      return pe.resource_bytes(*res);
    };
    gauge = std::make_unique<GaugeServices>(
        machine, env, bitmaps,
        LoadedGauge{.module_file = info.module_file,
                    .base = base,
                    .image_size = pe.size_of_image,
                    .linkage = linkage,
                    .header = header,
                    .header_version = info.header_version},
        options.exercise_gauge_callback);
    build_services_table();
    fill_import_table();
    // module_init runs last, once the services import holds the table, so module code it runs can
    // reach the host's services.
    gauge->start_module();
  } catch (const std::exception& e) {
    // Any std::exception, including failures in module code, leaves as a LoadError prefixed with
    // the path.
    throw LoadError(path + ": " + e.what());
  }
}

}  // namespace gh
