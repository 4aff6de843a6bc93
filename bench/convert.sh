#!/bin/sh
# Conversion speed and memory of quillon against msconvert, in one run, on the
# same generated mzML: MS1 and MS2 text files, and compressed binary files.
#
# usage: bench/convert.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding src/app/quillon (default: build)
#   MEGABYTES  size of the generated input (default 1024)
# The input is generated into bench/work/ (not versioned) when missing.
# Goals: MS1 text >= 10x and MS2 text >= 5x faster than msconvert, peak RSS < 64 MB.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size=${2:-1024}
work=$here/work
input=$work/big_${size}MB.mzML
quillon=$build/src/app/quillon

[ -x "$quillon" ] || { echo "no $quillon: build the quillon target first" >&2; exit 2; }
command -v msconvert >/dev/null || { echo "msconvert not found (Debian package libpwiz-tools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
mkdir -p "$work"
if [ ! -f "$input" ]; then
  echo "generating $input ..."
  python3 "$here/make_big_mzml.py" "$input" "$size"
fi
cat "$input" > /dev/null  # every run starts from a warm page cache

# run LABEL COMMAND...: runs it with its output in $work/convert-LABEL/, sets wall and rss
run() {
  label=$1; shift
  out=$work/convert-$label
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -v -o "$out.time" "$@" > "$out.log" 2>&1 || { cat "$out.log" "$out.time" >&2; exit 1; }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out.time" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out.time")
  printf '%-22s %8.2f s %8d KB  %s\n' "$label" "$wall" "$rss" "$(du -sh "$out" | cut -f1)"
  rm -rf "$out"
}

echo "input: $input ($(du -m "$input" | cut -f1) MB)"
printf '%-22s %10s %11s  %s\n' run wall "peak RSS" output
run quillon-ms1 "$quillon" "$input" -ms1 -path "$work/convert-quillon-ms1";         q1=$wall; r1=$rss
run msconvert-ms1 msconvert --ms1 -o "$work/convert-msconvert-ms1" "$input";        m1=$wall
run quillon-ms2 "$quillon" "$input" -ms2 -path "$work/convert-quillon-ms2";         q2=$wall; r2=$rss
run msconvert-ms2 msconvert --ms2 -o "$work/convert-msconvert-ms2" "$input";        m2=$wall
run quillon-ms1-ms2 "$quillon" "$input" -ms1 -ms2 -path "$work/convert-quillon-ms1-ms2"; r3=$rss
run quillon-ms1-ms2-bc "$quillon" "$input" -ms1 -ms2 -b -c -path "$work/convert-quillon-ms1-ms2-bc"; r4=$rss

awk -v q1="$q1" -v m1="$m1" -v q2="$q2" -v m2="$m2" -v r1="$r1" -v r2="$r2" -v r3="$r3" -v r4="$r4" 'BEGIN {
  ms1 = m1 / (q1 > 0 ? q1 : 0.01); ms2 = m2 / (q2 > 0 ? q2 : 0.01)
  rss = r1; if (r2 > rss) rss = r2; if (r3 > rss) rss = r3; if (r4 > rss) rss = r4
  printf "MS1 text: quillon %.1fx faster than msconvert --ms1 (goal 10x: %s)\n", ms1, ms1 >= 10 ? "met" : "NOT met"
  printf "MS2 text: quillon %.1fx faster than msconvert --ms2 (goal 5x: %s)\n", ms2, ms2 >= 5 ? "met" : "NOT met"
  printf "quillon peak RSS: %.1f MB (goal < 64 MB: %s)\n", rss / 1024, rss < 65536 ? "met" : "NOT met"
}'
