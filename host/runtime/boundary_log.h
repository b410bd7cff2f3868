// Everything that crosses between a module and the host, in order: the
// service calls with their argument words, the raw result of every callback
// before the host clamps or converts it, the text a module formats into its
// buffers, the results of mouse functions and gauge callbacks. Two hosts that
// run one module the same way write the same log; the real-loader lane
// compares them. Nothing is logged unless a log is attached.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gh {

struct BoundaryEvent {
  enum class Kind {
    service,         // name: the service; words: its arguments
    callback,        // name: the axis ("value", "x", ..., "text"); address: the element;
                     // bits: the double returned, as a bit pattern
    text,            // address: the element; bytes: its whole text buffer after the callback
    mouse_function,  // address: the function; words: (x, y); bits: EAX
    gauge_callback,  // words: the service number (it returns nothing to compare)
  };
  Kind kind = Kind::service;
  std::string name;
  uint32_t address = 0;
  std::vector<uint32_t> words;
  uint64_t bits = 0;
  std::string bytes;
};

using BoundaryLog = std::vector<BoundaryEvent>;

}  // namespace gh
