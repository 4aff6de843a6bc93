#!/bin/sh
# Reading speed and memory of the mzML reader against msconvert, in one run.
#
# usage: bench/read.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding bench/read_bench (default: build)
#   MEGABYTES  size of the generated input (default 1024)
# The input is generated into bench/work/ (not versioned) when missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size=${2:-1024}
work=$here/work
input=$work/big_${size}MB.mzML
bench=$build/bench/read_bench

[ -x "$bench" ] || { echo "no $bench: build the read_bench target first" >&2; exit 2; }
command -v msconvert >/dev/null || { echo "msconvert not found (Debian package libpwiz-tools)" >&2; exit 2; }
mkdir -p "$work"
if [ ! -f "$input" ]; then
  echo "generating $input ..."
  python3 "$here/make_big_mzml.py" "$input" "$size"
fi
cat "$input" > /dev/null  # both runs start from a warm page cache

measure() {  # label, command...: prints "<wall seconds> <max RSS KB> <CPU seconds>"
  label=$1; shift
  log=$work/$label.time
  /usr/bin/time -v "$@" > "$work/$label.out" 2> "$log" || { cat "$log" >&2; exit 1; }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  cpu=$(sed -n 's/.*User time (seconds): //p; s/.*System time (seconds): //p' "$log" | awk '{ s += $1 } END { print s }')
  echo "$wall $rss $cpu"
}

echo "input: $input ($(du -m "$input" | cut -f1) MB)"
set -- $(measure quillon "$bench" "$input")
q_wall=$1; q_rss=$2; q_cpu=$3
cat "$work/quillon.out"
rm -rf "$work/pwiz"
set -- $(measure msconvert msconvert --ms2 -o "$work/pwiz" "$input")
m_wall=$1; m_rss=$2; m_cpu=$3
awk -v qw="$q_wall" -v qr="$q_rss" -v qc="$q_cpu" -v mw="$m_wall" -v mr="$m_rss" -v mc="$m_cpu" 'BEGIN {
  printf "read_bench (all filter lines and peak lists): %8.2f s wall %8.2f s CPU  peak RSS %7.1f MB\n", qw, qc, qr / 1024
  printf "msconvert --ms2:                              %8.2f s wall %8.2f s CPU  peak RSS %7.1f MB\n", mw, mc, mr / 1024
  printf "msconvert / quillon: wall time %.1fx, CPU time %.1fx   (goal: at least 4x; RSS goal: under 64 MB)\n", mw / qw, mc / qc
}'
