#!/bin/sh
# Time and peak memory of MSMAT export (bin size 0.01: 200,000 bins over m/z 0-2000)
# on a large generated mzML, with msconvert's MS1 conversion of the same input as
# the peer measured in the same run (set NOPEER=1 to leave it out).
#
# usage: bench/msmat.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding src/app/quillon
#   MEGABYTES  size of the generated input (default 1024)
# Input and outputs go to bench/work/ (not versioned); the matrices are removed after.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "$@"
quillon=$build/src/app/quillon
out=$work/msmat

[ -x "$quillon" ] || { echo "no $quillon: build it first" >&2; exit 2; }
warm_input

report() {  # label, seconds, RSS KB, CPU seconds, file
  mb=$(du -m "$5" | cut -f1)
  awk -v l="$1" -v w="$2" -v r="$3" -v c="$4" -v mb="$mb" 'BEGIN {
    printf "%-34s %8.2f s (CPU %6.2f s)  peak RSS %7.1f MB  output %6d MB\n", l, w, c, r / 1024, mb }'
}

echo "input: $input ($(du -m "$input" | cut -f1) MB), bin size 0.01 over m/z 0-2000"
rm -rf "$out"; mkdir -p "$out"
measure msmat_quillon "$quillon" "$input" -msmat -bin_size 0.01 -path "$out"
q_wall=$wall; q_rss=$rss; q_cpu=$cpu
report "quillon -msmat -bin_size 0.01" "$q_wall" "$q_rss" "$q_cpu" "$out/big_${size}MB.msmat"
rm -f "$out"/*.msmat
echo "(a 0.01 matrix is about 800 KB per MS1 scan: the wall time is mostly the disk's)"
echo "goal: peak RSS under 64 MB + one block of 100 rows (80 MB) = 144 MB"

if [ "${NOPEER:-0}" != 1 ] && command -v msconvert > /dev/null; then
  rm -rf "$out/pwiz"
  measure msmat_msconvert msconvert --ms1 -o "$out/pwiz" "$input"
  m_wall=$wall; m_rss=$rss; m_cpu=$cpu
  report "msconvert --ms1 (peer, no matrix)" "$m_wall" "$m_rss" "$m_cpu" "$out/pwiz"
  awk -v qw="$q_wall" -v mw="$m_wall" -v qc="$q_cpu" -v mc="$m_cpu" 'BEGIN {
    printf "msconvert --ms1 / quillon -msmat: wall time %.2fx, CPU time %.2fx\n", mw / qw, mc / qc }'
fi
rm -rf "$out"
