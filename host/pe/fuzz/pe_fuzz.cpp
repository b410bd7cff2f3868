// Feeds arbitrary bytes to the PE reader, then relocates the image and
// decodes every resource as a bitmap. PeError is the only allowed outcome
// of bad input; anything else (crash, sanitizer report, other exception)
// is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/pe/dib.h"
#include "host/pe/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gh::PeImage image;
  try {
    image = gh::PeImage::parse(std::span(data, size));
    image.relocate(0x20000000);
  } catch (const gh::PeError&) {
    return 0;
  }
  for (const gh::PeResource& r : image.resources) {
    try {
      gh::decode_dib(image.resource_bytes(r));
    } catch (const gh::PeError&) {
    }
  }
  return 0;
}
