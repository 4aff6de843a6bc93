#pragma once
// How many cores the work may spread over: every folder sizes its threads by
// the same count.
#include <sched.h>

#include <algorithm>
#include <thread>

namespace quillon {

// The cores this process may run on (as taskset or a container leaves them), at least 1.
inline unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quillon
