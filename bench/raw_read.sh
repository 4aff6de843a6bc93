#!/bin/sh
# Reading throughput of the native Thermo RAW reader on the real RAW files of
# tests/data (each read REPEATS times; raw/Blank04_29Mar17_Smeagol.raw is the
# triple-quadrupole one, 4330 SRM scans), and small.RAW against its mzML
# conversion small.mzML in the same run; then the conversion of each RAW file to
# MS1 + MS2 (+ SRM) text and compressed binary against its decode-only pass.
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

# Conversion of the same RAW files to MS1 + MS2 text and to compressed binary, each
# against its decode-only pass (no peer reads RAW on Linux: that pass is the limit).
build_bench quillon
work=$here/work; mkdir -p "$work"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for file in "$data/small.RAW" "$data/small2.RAW" "$data"/raw/*.raw; do
  measure raw-decode "$build/bench/raw_read_bench" 1 "$file"; decode=$wall
  measure raw-text "$build/src/app/quillon" "$file" -ms1 -ms2 -srm -path "$out"; text=$wall; text_rss=$rss
  measure raw-compressed "$build/src/app/quillon" "$file" -ms1 -ms2 -srm -b -c -path "$out"; packed=$wall; packed_rss=$rss
  rm -f "$out"/*
  awk -v f="$(basename "$file")" -v d="$decode" -v t="$text" -v c="$packed" -v tr="$text_rss" -v cr="$packed_rss" 'BEGIN {
    printf "%-32s decode %6.2f s  text %6.2f s (%.2fx, %5.1f MB)  compressed %6.2f s (%.2fx, %5.1f MB)\n",
           f, d, t, t / (d > 0 ? d : 0.01), tr / 1024, c, c / (d > 0 ? d : 0.01), cr / 1024
  }'
done
