#include "shared_pictures.h"

#include <map>
#include <mutex>
#include <string>

namespace gh {

std::shared_ptr<const Image> decode_shared(std::span<const uint8_t> resource) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const Image>> decoded;
  std::string key(resource.begin(), resource.end());
  {
    std::lock_guard lock(mutex);
    if (auto found = decoded.find(key); found != decoded.end())
      if (auto image = found->second.lock()) return image;
  }
  auto image = std::make_shared<const Image>(decode_dib(resource));
  std::lock_guard lock(mutex);
  // Forget pictures no instance holds any more, then keep this one.
  std::erase_if(decoded, [](const auto& entry) { return entry.second.expired(); });
  decoded[std::move(key)] = image;
  return image;
}

}  // namespace gh
