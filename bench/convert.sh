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
. "$(dirname "$0")/common.sh"
mzml_args "$@"
quillon=$build/src/app/quillon

[ -x "$quillon" ] || { echo "no $quillon: build the quillon target first" >&2; exit 2; }
command -v msconvert >/dev/null || { echo "msconvert not found (Debian package libpwiz-tools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
warm_input

# run LABEL COMMAND...: runs it with its output in $work/convert-LABEL/, sets wall, cpu and rss
run() {
  label=$1; shift
  out=$work/convert-$label
  rm -rf "$out"; mkdir -p "$out"
  measure "convert-$label" "$@"
  printf '%-22s %8.2f s %8.2f s %8d KB  %s\n' "$label" "$wall" "$cpu" "$rss" "$(du -sh "$out" | cut -f1)"
  rm -rf "$out"
}

echo "input: $input ($(du -m "$input" | cut -f1) MB)"
printf '%-22s %10s %10s %11s  %s\n' run wall cpu "peak RSS" output
run quillon-ms1 "$quillon" "$input" -ms1 -path "$work/convert-quillon-ms1";         q1=$wall; c1=$cpu; r1=$rss
run msconvert-ms1 msconvert --ms1 -o "$work/convert-msconvert-ms1" "$input";        m1=$wall; d1=$cpu
run quillon-ms2 "$quillon" "$input" -ms2 -path "$work/convert-quillon-ms2";         q2=$wall; c2=$cpu; r2=$rss
run msconvert-ms2 msconvert --ms2 -o "$work/convert-msconvert-ms2" "$input";        m2=$wall; d2=$cpu
run quillon-ms1-ms2 "$quillon" "$input" -ms1 -ms2 -path "$work/convert-quillon-ms1-ms2"; r3=$rss
run quillon-ms1-ms2-bc "$quillon" "$input" -ms1 -ms2 -b -c -path "$work/convert-quillon-ms1-ms2-bc"; r4=$rss

awk -v q1="$q1" -v m1="$m1" -v q2="$q2" -v m2="$m2" -v c1="$c1" -v d1="$d1" -v c2="$c2" -v d2="$d2" \
    -v r1="$r1" -v r2="$r2" -v r3="$r3" -v r4="$r4" 'function ratio(a, b) { return a / (b > 0 ? b : 0.01) }
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  ms1 = ratio(m1, q1); ms2 = ratio(m2, q2)
  rss = r1; if (r2 > rss) rss = r2; if (r3 > rss) rss = r3; if (r4 > rss) rss = r4
  printf "MS1 text: quillon %.1fx faster than msconvert --ms1 in wall time, %.1fx in CPU time (goal 10x: %s)\n", ms1, ratio(d1, c1), verdict(ms1 >= 10)
  printf "MS2 text: quillon %.1fx faster than msconvert --ms2 in wall time, %.1fx in CPU time (goal 5x: %s)\n", ms2, ratio(d2, c2), verdict(ms2 >= 5)
  printf "quillon peak RSS: %.1f MB (goal < 64 MB: %s)\n", rss / 1024, verdict(rss < 65536)
}'
