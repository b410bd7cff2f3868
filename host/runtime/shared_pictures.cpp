#include "host/runtime/shared_pictures.h"

#include <map>
#include <string>

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)
// MinGW's win32 thread model has no std::mutex; the Windows-side test host
// that builds this file runs one thread.
namespace gh {
struct PictureLock {
  void lock() {}
  void unlock() {}
};
}  // namespace gh
#else
#include <mutex>
namespace gh {
using PictureLock = std::mutex;
}  // namespace gh
#endif

namespace gh {
namespace {
struct Locked {
  explicit Locked(PictureLock& lock) : lock_(lock) { lock_.lock(); }
  ~Locked() { lock_.unlock(); }
  PictureLock& lock_;
};
}  // namespace

std::shared_ptr<const Image> decode_shared(std::span<const uint8_t> resource) {
  static PictureLock mutex;
  static std::map<std::string, std::weak_ptr<const Image>> decoded;
  std::string key(resource.begin(), resource.end());
  {
    Locked lock(mutex);
    if (auto found = decoded.find(key); found != decoded.end())
      if (auto image = found->second.lock()) return image;
  }
  auto image = std::make_shared<const Image>(decode_dib(resource));
  Locked lock(mutex);
  // Forget pictures no instance holds any more, then keep this one.
  std::erase_if(decoded, [](const auto& entry) { return entry.second.expired(); });
  decoded[std::move(key)] = image;
  return image;
}

}  // namespace gh
