// Preloaded into the executable by the full-disk test: writes to files whose
// path contains $QUILLON_TEST_FULL_NAME fail with ENOSPC once
// $QUILLON_TEST_FULL_AFTER bytes have gone to such files, as on a full disk.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

bool watched(int fd, const char* marker) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return std::strstr(path, marker) != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
  static const char* marker = std::getenv("QUILLON_TEST_FULL_NAME");
  static const long long limit = std::atoll(std::getenv("QUILLON_TEST_FULL_AFTER") ? std::getenv("QUILLON_TEST_FULL_AFTER") : "0");
  static std::atomic<long long> written{0};
  if (marker != nullptr && fd > 2 && watched(fd, marker)) {
    if (written + static_cast<long long>(size) > limit) {
      errno = ENOSPC;
      return -1;
    }
    written += static_cast<long long>(size);
  }
  return real(fd, data, size);
}
