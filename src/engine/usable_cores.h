#pragma once
// How many cores the work may spread over.

namespace quillon {

// The cores this process may run on (as taskset or a container leaves them), at least 1.
unsigned usableCores();

}  // namespace quillon
