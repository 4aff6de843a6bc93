#!/bin/sh
# Time and peak memory of MSMAT export (bin size 0.01: 200,000 bins over m/z 0-2000)
# on a large generated mzML, with msconvert's MS1 conversion of the same input as
# the peer measured in the same run (set NOPEER=1 to leave it out).
#
# usage: bench/msmat.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding bench/msmat_bench and, when built, src/app/quillon
#   MEGABYTES  size of the generated input (default 1024)
# Input and outputs go to bench/work/ (not versioned); the matrices are removed after.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size=${2:-1024}
work=$here/work
input=$work/big_${size}MB.mzML
bench=$build/bench/msmat_bench
quillon=$build/src/app/quillon
out=$work/msmat

[ -x "$bench" ] || { echo "no $bench: build the msmat_bench target first" >&2; exit 2; }
mkdir -p "$work"
if [ ! -f "$input" ]; then
  echo "generating $input ..."
  python3 "$here/make_big_mzml.py" "$input" "$size"
fi
cat "$input" > /dev/null  # every run starts from a warm page cache

measure() {  # label, command...: prints "<seconds> <max RSS KB> <CPU seconds>"
  label=$1; shift
  log=$work/msmat_$label.time
  /usr/bin/time -v "$@" > "$work/msmat_$label.out" 2> "$log" || { cat "$log" >&2; exit 1; }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  cpu=$(sed -n 's/.*\(User\|System\) time (seconds): //p' "$log" | awk '{ s += $1 } END { print s }')
  echo "$wall $rss $cpu"
}

report() {  # label, seconds, RSS KB, CPU seconds, file
  mb=$(du -m "$5" | cut -f1)
  awk -v l="$1" -v w="$2" -v r="$3" -v c="$4" -v mb="$mb" 'BEGIN {
    printf "%-34s %8.2f s (CPU %6.2f s)  peak RSS %7.1f MB  output %6d MB\n", l, w, c, r / 1024, mb }'
}

echo "input: $input ($(du -m "$input" | cut -f1) MB), bin size 0.01 over m/z 0-2000"
rm -rf "$out"; mkdir -p "$out"
set -- $(measure branch "$bench" "$input" "$out/branch.msmat" 0.01)
b_wall=$1; b_rss=$2; b_cpu=$3
report "msmat_bench (MSMAT branch alone)" "$b_wall" "$b_rss" "$b_cpu" "$out/branch.msmat"
grep '^msmat_bench:' "$work/msmat_branch.time" || true
rm -f "$out/branch.msmat"

if [ -x "$quillon" ]; then
  set -- $(measure quillon "$quillon" "$input" -msmat -bin_size 0.01 -path "$out")
  q_wall=$1; q_rss=$2; q_cpu=$3
  report "quillon -msmat -bin_size 0.01" "$q_wall" "$q_rss" "$q_cpu" "$out/big_${size}MB.msmat"
  rm -f "$out"/*.msmat
else
  q_wall=$b_wall; q_cpu=$b_cpu
  echo "($quillon not built: the branch figures stand for the program)"
fi
echo "(a 0.01 matrix is about 800 KB per MS1 scan: the wall time is mostly the disk's)"
echo "goal: peak RSS under 64 MB + one block of 100 rows (80 MB) = 144 MB"

if [ "${NOPEER:-0}" != 1 ] && command -v msconvert > /dev/null; then
  rm -rf "$out/pwiz"
  set -- $(measure msconvert msconvert --ms1 -o "$out/pwiz" "$input")
  m_wall=$1; m_rss=$2; m_cpu=$3
  report "msconvert --ms1 (peer, no matrix)" "$m_wall" "$m_rss" "$m_cpu" "$out/pwiz"
  awk -v qw="$q_wall" -v mw="$m_wall" -v qc="$q_cpu" -v mc="$m_cpu" 'BEGIN {
    printf "msconvert --ms1 / quillon -msmat: wall time %.2fx, CPU time %.2fx\n", mw / qw, mc / qc }'
fi
rm -rf "$out"
