#!/usr/bin/env bash
# Builds the program and the readers', engine and command-line tests under
# ThreadSanitizer (no dialog: its tests run on one thread) and runs them; any
# race fails. The readers' tests hold the threaded tag search and the peaks
# decoded off the reading thread.
# Usage: scripts/tsan.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${1:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_GUI=OFF -DQUILLON_SANITIZE_THREAD=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillon quillon_raw_tests quillon_engine_tests quillon_app_tests
for tests in quillon_raw_tests quillon_engine_tests quillon_app_tests; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$build/tests/$tests" --gtest_brief=1
done
