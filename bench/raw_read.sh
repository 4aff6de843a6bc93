#!/bin/sh
# Reading throughput of the native Thermo RAW reader on the real RAW files of
# tests/data (each read REPEATS times; raw/Blank04_29Mar17_Smeagol.raw is the
# triple-quadrupole one, 4330 SRM scans), and small.RAW against its mzML
# conversion small.mzML in the same run; then the conversion of each RAW file to
# MS1 + MS2 (+ SRM) text and compressed binary against its decode-only pass; last
# the same on a generated RAW file of about 1 GB (bench/work/, not versioned): an
# Orbitrap-like run of FT profile MS1 scans (11,000-58,000 points) and 10-20
# centroid MS2 scans (100-1000 peaks) per MS1 scan. Goal there: text and
# compressed within 1.3x of the decode-only pass, peak RSS under 64 MB. Its text
# is about 3.5 times the RAW file's size, so the time that writing those bytes
# alone takes (dd, in the same run) is printed beside it.
#
# usage: [CPUS=4,5] [RAW_MB=1024] bench/raw_read.sh [REPEATS]
#   REPEATS  reads of each real file (default 20)
#   CPUS     pins each conversion and decode-only pass to these cores (taskset -c)
#   RAW_MB   size of the generated RAW file
# build tree: $QUILLON_BENCH_BUILD or build-bench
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
pin=""
[ -z "${CPUS:-}" ] || pin="taskset -c $CPUS"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for file in "$data/small.RAW" "$data/small2.RAW" "$data"/raw/*.raw; do
  measure raw-decode $pin "$build/bench/raw_read_bench" 1 "$file"; decode=$wall
  measure raw-text $pin "$build/src/app/quillon" "$file" -ms1 -ms2 -srm -path "$out"; text=$wall; text_rss=$rss
  measure raw-compressed $pin "$build/src/app/quillon" "$file" -ms1 -ms2 -srm -b -c -path "$out"; packed=$wall; packed_rss=$rss
  rm -f "$out"/*
  awk -v f="$(basename "$file")" -v d="$decode" -v t="$text" -v c="$packed" -v tr="$text_rss" -v cr="$packed_rss" 'BEGIN {
    printf "%-32s decode %6.2f s  text %6.2f s (%.2fx, %5.1f MB)  compressed %6.2f s (%.2fx, %5.1f MB)\n",
           f, d, t, t / (d > 0 ? d : 0.01), tr / 1024, c, c / (d > 0 ? d : 0.01), cr / 1024
  }'
done

# The generated RAW file; every run starts with the disk's dirty pages written
# back (sync), since writing the text output is most of what a run does.
build_bench make_big_raw
megabytes=${RAW_MB:-1024}
big=$work/big_${megabytes}MB.raw
[ -f "$big" ] || "$build/bench/make_big_raw" "$big" "$megabytes"
cat "$big" > /dev/null
sync
measure raw-big-decode $pin "$build/bench/raw_read_bench" 1 "$big"; decode=$wall; decode_rss=$rss
sync
measure raw-big-text $pin "$build/src/app/quillon" "$big" -ms1 -ms2 -path "$out"; text=$wall; text_rss=$rss
text_mb=$(du -cm "$out"/* | tail -n 1 | cut -f1)
rm -f "$out"/*; sync
measure raw-big-write $pin dd if=/dev/zero of="$out/written" bs=1M count="$text_mb"; written=$wall
rm -f "$out"/*; sync
measure raw-big-compressed $pin "$build/src/app/quillon" "$big" -ms1 -ms2 -b -c -path "$out"
packed=$wall; packed_rss=$rss
packed_mb=$(du -cm "$out"/* | tail -n 1 | cut -f1)
rm -f "$out"/*
awk -v f="$(basename "$big")" -v mb="$(du -m "$big" | cut -f1)" -v pin="${CPUS:-any}" \
    -v d="$decode" -v dr="$decode_rss" -v t="$text" -v tr="$text_rss" -v tm="$text_mb" -v w="$written" \
    -v c="$packed" -v cr="$packed_rss" -v cm="$packed_mb" 'BEGIN {
  d = d > 0 ? d : 0.01
  printf "%s (%d MB, cores %s): decode-only %.2f s (%.1f MB)\n", f, mb, pin, d, dr / 1024
  printf "  MS1+MS2 text        %6.2f s  %5.2fx decode-only  %5.1f MB peak RSS  (%d MB written; writing them alone: %.2f s)\n",
         t, t / d, tr / 1024, tm, w
  printf "  MS1+MS2 compressed  %6.2f s  %5.2fx decode-only  %5.1f MB peak RSS  (%d MB written)\n",
         c, c / d, cr / 1024, cm
}'
