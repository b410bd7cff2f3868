// Little-endian reads from untrusted bytes. Every read checks its bounds
// first; offsets are 64-bit so that "offset + size" computed from 32-bit
// file fields cannot wrap around.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/pe/pe_image.h"

namespace gh::detail {

class ByteReader {
 public:
  // `beyond` finishes the error line when a read falls outside the bytes,
  // e.g. "runs past end of file".
  ByteReader(std::span<const uint8_t> bytes, std::string_view beyond)
      : bytes_(bytes), beyond_(beyond) {}

  uint64_t size() const { return bytes_.size(); }

  bool fits(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  void require(uint64_t offset, uint64_t length, std::string_view what) const {
    if (!fits(offset, length)) {
      throw PeError(std::string(what) + " " + std::string(beyond_));
    }
  }

  uint8_t u8(uint64_t offset, std::string_view what) const {
    require(offset, 1, what);
    return bytes_[offset];
  }

  uint16_t u16(uint64_t offset, std::string_view what) const {
    require(offset, 2, what);
    return uint16_t(bytes_[offset] | bytes_[offset + 1] << 8);
  }

  uint32_t u32(uint64_t offset, std::string_view what) const {
    require(offset, 4, what);
    return uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8 |
           uint32_t(bytes_[offset + 2]) << 16 |
           uint32_t(bytes_[offset + 3]) << 24;
  }

  std::span<const uint8_t> bytes(uint64_t offset, uint64_t length,
                                 std::string_view what) const {
    require(offset, length, what);
    return bytes_.subspan(offset, length);
  }

  // A NUL-terminated name of printable ASCII, 1 to max_length characters.
  std::string name(uint64_t offset, size_t max_length,
                   std::string_view what) const {
    std::string text;
    for (uint64_t at = offset;; ++at) {
      const uint8_t c = u8(at, what);
      if (c == 0) break;
      if (c < 0x20 || c > 0x7e) {
        throw PeError(std::string(what) + " holds a non-printable byte");
      }
      if (text.size() == max_length) {
        throw PeError(std::string(what) + " is longer than " +
                      std::to_string(max_length) + " characters");
      }
      text.push_back(char(c));
    }
    if (text.empty()) throw PeError(std::string(what) + " is empty");
    return text;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::string_view beyond_;
};

}  // namespace gh::detail
