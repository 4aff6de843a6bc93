#!/bin/sh
# Builds and runs the peak-line formatting benchmark: Quillon's formatter against
# glibc snprintf on 10 million "%.4f %.1f\n" lines (or the count given as $1).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLON_BENCH_BUILD:-"$root/build-bench"}
log="$build/format_bench.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF &&
       cmake --build "$build" -j2 --target format_bench; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  exit 1
fi
"$build/bench/format_bench" "${1:-10000000}"
