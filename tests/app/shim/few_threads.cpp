// Preloaded into the executable by the batch tests: pthread_create succeeds
// $QUILLON_TEST_THREADS times, then fails with EAGAIN, as when a user's process
// limit is reached.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> left{-1};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static const auto real =
      reinterpret_cast<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(::dlsym(RTLD_NEXT, "pthread_create"));
  static const bool limited = [] {
    const char* value = std::getenv("QUILLON_TEST_THREADS");
    if (value != nullptr) left = std::atol(value);
    return value != nullptr;
  }();
  if (limited && left.fetch_sub(1) <= 0) return EAGAIN;
  return real(thread, attr, start, arg);
}
