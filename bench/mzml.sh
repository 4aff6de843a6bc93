#!/bin/sh
# mzML and MGF writing of quillon against msconvert, in one run, on the same
# generated mzML (--mzml against msconvert --mzML, --mgf against --mgf), and
# RAW to mzML against the decode-only pass of the RAW files of tests/data.
#
# usage: bench/mzml.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding src/app/quillon and bench/ (default: build)
#   MEGABYTES  size of the generated input (default 1024)
#   RAW_MB     size of the generated RAW file (default 1024)
# On a shared machine pin it, e.g. taskset -c 6,7 bench/mzml.sh (both programs
# then run on those cores).
# Goals: --mzml and --mgf each >= 5x faster than msconvert, peak RSS < 64 MB;
# RAW to mzML within 1.5x of the decode-only pass.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "$@"
quillon=$build/src/app/quillon
decode=$build/bench/raw_read_bench
for program in "$quillon" "$decode" "$build/bench/make_big_raw"; do
  [ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
done
command -v msconvert >/dev/null || { echo "msconvert not found (Debian package libpwiz-tools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
warm_input

run() { label=$1; shift; run_row 22 mzml "$label" "$@"; }

echo "input: $input ($(du -mL "$input" | cut -f1) MB)"
printf '%-22s %10s %10s %11s  %s\n' run wall cpu "peak RSS" output
run quillon-mzml "$quillon" "$input" --mzml -path "$work/mzml-quillon-mzml";          q1=$wall; r1=$rss
run msconvert-mzml msconvert --mzML -o "$work/mzml-msconvert-mzml" "$input";        m1=$wall
run quillon-mgf "$quillon" "$input" --mgf -path "$work/mzml-quillon-mgf";             q2=$wall; r2=$rss
run msconvert-mgf msconvert --mgf -o "$work/mzml-msconvert-mgf" "$input";           m2=$wall

# RAW to mzML, every RAW file of tests/data at once, against reading them only.
data="$root/tests/data"
set -- "$data/small.RAW" "$data/small2.RAW" "$data"/raw/*.raw
cat "$@" > /dev/null
measure raw-decode "$decode" 1 "$@"; d=$wall
run raw-mzml "$quillon" "$@" --mzml -path "$work/mzml-raw-mzml";                      q3=$wall; r3=$rss

# RAW to mzML of a generated RAW file of about 1 GB (FT profile MS1, centroid
# MS2: bench/make_big_raw), zlib and uncompressed, against its decode-only pass.
big=$work/big_${RAW_MB:-1024}MB.raw
[ -f "$big" ] || "$build/bench/make_big_raw" "$big" "${RAW_MB:-1024}"
cat "$big" > /dev/null
measure raw-big-decode "$decode" 1 "$big"; d4=$wall
run raw-big-mzml "$quillon" "$big" --mzml -path "$work/mzml-raw-big-mzml";                        q4=$wall; r4=$rss
run raw-big-mzml-none "$quillon" "$big" --mzml --mzml-compress none -path "$work/mzml-raw-big-mzml-none"; q5=$wall; r5=$rss
awk -v d="$d4" -v z="$q4" -v n="$q5" -v f="$(basename "$big")" 'BEGIN {
  d = d > 0 ? d : 0.01
  printf "%s to mzML: zlib %.2fx, uncompressed %.2fx the decode-only pass of %.2f s\n", f, z / d, n / d, d
}'
[ "$r4" -gt "$r1" ] && r1=$r4
[ "$r5" -gt "$r1" ] && r1=$r5

awk -v q1="$q1" -v m1="$m1" -v q2="$q2" -v m2="$m2" -v q3="$q3" -v d="$d" -v r1="$r1" -v r2="$r2" -v r3="$r3" '
function ratio(a, b) { return a / (b > 0 ? b : 0.01) }
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  printf "mzML: quillon %.1fx faster than msconvert --mzML (goal 5x: %s)\n", ratio(m1, q1), verdict(ratio(m1, q1) >= 5)
  printf "MGF: quillon %.1fx faster than msconvert --mgf (goal 5x: %s)\n", ratio(m2, q2), verdict(ratio(m2, q2) >= 5)
  printf "RAW to mzML: %.2fx the decode-only pass, %.2f s against %.2f s (goal within 1.5x: %s)\n", ratio(q3, d), q3, d, verdict(ratio(q3, d) <= 1.5)
  rss = r1; if (r2 > rss) rss = r2; if (r3 > rss) rss = r3
  printf "quillon peak RSS: %.1f MB (goal < 64 MB: %s)\n", rss / 1024, verdict(rss < 65536)
}'
