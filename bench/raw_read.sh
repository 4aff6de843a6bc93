#!/bin/sh
# Reading throughput of the native Thermo RAW reader on the real RAW files of
# tests/data (each read REPEATS times; raw/Blank04_29Mar17_Smeagol.raw is the
# triple-quadrupole one, 4330 SRM scans), and small.RAW against its mzML
# conversion small.mzML in the same run.
#
# usage: bench/raw_read.sh [REPEATS]   (default 20; build tree: $QUILLON_BENCH_BUILD or build-bench)
set -eu
. "$(dirname "$0")/common.sh"
build_bench raw_read_bench
data="$root/tests/data"
cat "$data"/*.RAW "$data"/raw/*.raw "$data/small.mzML" > /dev/null  # warm page cache for every run
timer=""
[ -x /usr/bin/time ] && timer="/usr/bin/time -f peak_RSS_KB=%M"
$timer "$build/bench/raw_read_bench" "${1:-20}" "$data/small.RAW" "$data/small2.RAW" "$data"/raw/*.raw \
  --pair "$data/small.RAW" "$data/small.mzML"
