// Preloaded into the executable by the input-check test: counts the calls that
// look a path up (stat, lstat, fstatat, statx) and writes the count to the file
// named by $QUILLON_TEST_STAT_COUNT when the process exits.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace {

std::atomic<long long> calls{0};

struct Report {
  ~Report() {
    if (const char* path = std::getenv("QUILLON_TEST_STAT_COUNT")) std::ofstream(path) << calls.load() << "\n";
  }
} report;

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* info) {
  static const auto real = next<int (*)(const char*, struct stat*)>("stat");
  ++calls;
  return real(path, info);
}

int lstat(const char* path, struct stat* info) {
  static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
  ++calls;
  return real(path, info);
}

int fstatat(int dir, const char* path, struct stat* info, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  ++calls;
  return real(dir, path, info, flags);
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* info) {
  static const auto real = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
  ++calls;
  return real(dir, path, flags, mask, info);
}

}  // extern "C"
