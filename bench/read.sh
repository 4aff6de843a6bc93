#!/bin/sh
# Reading speed and memory of the mzML reader against msconvert, in one run.
#
# usage: bench/read.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding bench/read_bench (default: build)
#   MEGABYTES  size of the generated input (default 1024)
# The input is generated into bench/work/ (not versioned) when missing.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "$@"
bench=$build/bench/read_bench

[ -x "$bench" ] || { echo "no $bench: build the read_bench target first" >&2; exit 2; }
command -v msconvert >/dev/null || { echo "msconvert not found (Debian package libpwiz-tools)" >&2; exit 2; }
warm_input

echo "input: $input ($(du -m "$input" | cut -f1) MB)"
measure quillon "$bench" "$input"
q_wall=$wall; q_rss=$rss; q_cpu=$cpu
cat "$work/quillon.out"
rm -rf "$work/pwiz"
measure msconvert msconvert --ms2 -o "$work/pwiz" "$input"
m_wall=$wall; m_rss=$rss; m_cpu=$cpu
awk -v qw="$q_wall" -v qr="$q_rss" -v qc="$q_cpu" -v mw="$m_wall" -v mr="$m_rss" -v mc="$m_cpu" 'BEGIN {
  printf "read_bench (all filter lines and peak lists): %8.2f s wall %8.2f s CPU  peak RSS %7.1f MB\n", qw, qc, qr / 1024
  printf "msconvert --ms2:                              %8.2f s wall %8.2f s CPU  peak RSS %7.1f MB\n", mw, mc, mr / 1024
  printf "msconvert / quillon: wall time %.1fx, CPU time %.1fx   (goal: at least 4x; RSS goal: under 64 MB)\n", mw / qw, mc / qc
}'
