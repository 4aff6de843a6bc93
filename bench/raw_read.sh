#!/bin/sh
# Reading throughput of the native Thermo RAW reader on the real RAW files of
# tests/data (each read REPEATS times), and small.RAW against its mzML conversion
# small.mzML in the same run.
#
# usage: bench/raw_read.sh [REPEATS]   (default 20; build tree: $QUILLON_BENCH_BUILD or build-bench)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLON_BENCH_BUILD:-"$root/build-bench"}
log="$build/raw_read_bench.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF &&
       cmake --build "$build" -j2 --target raw_read_bench; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  exit 1
fi
data="$root/tests/data"
cat "$data"/*.RAW "$data"/raw/*.raw "$data/small.mzML" > /dev/null  # warm page cache for every run
timer=""
[ -x /usr/bin/time ] && timer="/usr/bin/time -f peak_RSS_KB=%M"
$timer "$build/bench/raw_read_bench" "${1:-20}" "$data/small.RAW" "$data/small2.RAW" "$data"/raw/*.raw \
  --pair "$data/small.RAW" "$data/small.mzML"
