// The element engine: installs, updates and plots a gauge's element tree,
// working directly on the records in emulated memory.
//
// Faults (bad tree, missing bitmap, callback faults, text overruns) are
// thrown as EmuFault; the gauge instance turns them into a stopped gauge.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/runtime/boundary_log.h"
#include "host/runtime/element_state.h"
#include "host/runtime/element_tree.h"
#include "host/emu/guest_machine.h"
#include "host/runtime/host_environment.h"
#include "host/runtime/needle_math.h"
#include "host/pe/dib.h"

namespace gh {

inline constexpr int max_char_count = 4096;
inline constexpr uint32_t text_guard_size = 32;
inline constexpr uint8_t text_guard_byte = 0xFD;
// Decoded pixels a module may hold in all its bitmaps (each is 4 bytes).
inline constexpr uint64_t max_module_pixels = 16u << 20;
// Host work charged to the running call, in instruction-sized units (see
// Machine::charge): about what the host spends on each, measured against
// module code at a few nanoseconds an instruction.
namespace work_units {
inline constexpr uint64_t element_walked = 40;
inline constexpr uint64_t element_installed = 400;
inline constexpr uint64_t pixels_per_unit = 4;
inline constexpr uint64_t mouse_record = 100;
inline constexpr uint64_t key_event = 200;
inline constexpr uint64_t formatted_byte = 1;
}
// The one host variable delivered as a 32-bit integer in the low four bytes
// of `value` (upper four zero) instead of a 64-bit float.
inline constexpr uint32_t host_integer_var = 43;

// The bytes of the module's bitmap resource `id` (a DIB), or nothing when the
// module has no such bitmap. The bytes must stay valid while the engine lives.
using BitmapLookup = std::function<std::optional<std::span<const uint8_t>>(uint32_t id)>;

class ElementEngine {
 public:
  ElementEngine(GuestMachine& machine, HostEnvironment& env, BitmapLookup bitmaps,
                uint32_t module_base, uint32_t header_version);

  void install(uint32_t root, uint32_t resource_handle);
  void update(uint32_t root);
  std::vector<ElementState> plot(uint32_t root);
  void kill(uint32_t root);

  // Variable records: writes the current value of the record's variable.
  void refresh_var(uint32_t record);
  // Every host variable written into one of the module's records so far:
  // those of its elements and those it looked up itself.
  const std::set<uint32_t>& variables_read() const { return vars_read_; }

  const Image* image(uint32_t resource_id) const;
  // Callback results and formatted texts go to `log` as well (null: none).
  void set_boundary_log(BoundaryLog* log) { boundary_ = log; }
  // Pixel size of the root's picture after install, or 0 x 0.
  int background_width() const { return background_w_; }
  int background_height() const { return background_h_; }

 private:
  std::set<uint32_t> vars_read_;
  using Node = TreeElement;
  struct ElementData {
    const ElementKindInfo* kind = nullptr;
    std::vector<TablePoint> table;  // unwrapped calibration table
    bool has_angle = false;
    double angle = 0;
    // The values of the kind's axes, in its row's order.
    double axes[max_element_axes] = {};
    std::string text;
    uint32_t text_buffer = 0, text_buffer_size = 0;
    int32_t char_count = 0;  // read once at install
  };

  std::vector<Node> walk(uint32_t root) const;
  // The failure actions active on the element now, one bit each.
  uint32_t active_actions(uint32_t element) const;
  uint32_t load_image(uint32_t id);
  void install_element(uint32_t e, ElementData& d);
  void module_u32(uint32_t address, uint32_t value);
  void update_element(uint32_t e, ElementData& d);
  double axis_value(uint32_t e, const ElementAxis& axis);
  double var_value(uint32_t record) const;
  void log_callback(uint32_t e, const char* name, double raw);
  void check_text_guards(uint32_t e, const ElementData& d) const;
  ElementState state_of(const Node& n, ElementData& d) const;
  std::pair<const Image*, const Image*> picture_pair(uint32_t e, uint32_t id,
                                                     const char* names) const;
  ElementData& data(uint32_t e);
  std::string kind_name(uint32_t e) const;

  GuestMachine& m_;
  HostEnvironment& env_;
  BoundaryLog* boundary_ = nullptr;
  BitmapLookup bitmaps_;
  uint32_t base_;
  uint32_t version_;
  // Shared with other instances of the same module (decode_shared).
  std::map<uint32_t, std::shared_ptr<const Image>> images_;
  std::map<uint32_t, uint32_t> image_records_;
  std::map<uint32_t, ElementData> elements_;
  // Guarded text blocks by (element, block size), kept across installs.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> text_blocks_;
  int background_w_ = 0, background_h_ = 0;
  uint64_t decoded_pixels_ = 0;
  // Set while update runs module callbacks: a callback that installs,
  // kills or updates a tree then would change records the walk holds.
  bool updating_ = false;
  void refuse_while_updating(const char* service) const;
};

}  // namespace gh
