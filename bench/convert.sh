#!/bin/sh
# Conversion speed and memory of quillon against msconvert, in one run, on the
# same generated mzML: MS1 and MS2 text files, compressed binary files, and the
# decode-only pass (every filter line and peak list read, nothing written) that
# bounds what any conversion can reach.
#
# usage: bench/convert.sh [BUILD_DIR] [MEGABYTES | profile]
#   BUILD_DIR  a build tree holding src/app/quillon and bench/ (default: build)
#   MEGABYTES  size of the generated input (default 1024)
#   profile    instead: 190 MB of the real profile MS1 scans of tests/data/small.mzML
#              (bench/make_profile_mzml.py), spectra of 19,000 to 33,000 points
# The input is generated into bench/work/ (not versioned) when missing. Run it
# under `taskset -c 2,3` for two cores.
# Goals: MS1 text >= 14x msconvert --ms1 and within 1.2x of the decode-only pass,
# MS2 text >= 15x --ms2, MS1 + MS2 compressed >= 5x --cms1, peak RSS < 64 MB.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "$@"
quillon=$build/src/app/quillon
decode=$build/bench/read_bench
levels=$build/bench/compress_levels

for program in "$quillon" "$decode" "$levels"; do
  [ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
done
command -v msconvert >/dev/null || { echo "msconvert not found (Debian package libpwiz-tools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
warm_input

# run LABEL COMMAND...: one row; the command writes into $work/convert-LABEL/
run() { label=$1; shift; run_row 22 convert "$label" "$@"; }

echo "input: $input ($(du -mL "$input" | cut -f1) MB)"
printf '%-22s %10s %10s %11s  %s\n' run wall cpu "peak RSS" output
run decode-only "$decode" "$input";                                                   q0=$wall; r0=$rss
run quillon-ms1 "$quillon" "$input" -ms1 -path "$work/convert-quillon-ms1";         q1=$wall; c1=$cpu; r1=$rss
run msconvert-ms1 msconvert --ms1 -o "$work/convert-msconvert-ms1" "$input";        m1=$wall; d1=$cpu
run quillon-ms2 "$quillon" "$input" -ms2 -path "$work/convert-quillon-ms2";         q2=$wall; c2=$cpu; r2=$rss
run msconvert-ms2 msconvert --ms2 -o "$work/convert-msconvert-ms2" "$input";        m2=$wall; d2=$cpu
run quillon-ms1-ms2 "$quillon" "$input" -ms1 -ms2 -path "$work/convert-quillon-ms1-ms2"; r3=$rss
KEEP=1 run quillon-ms1-ms2-bc "$quillon" "$input" -ms1 -ms2 -b -c -path "$work/convert-quillon-ms1-ms2-bc"
q4=$wall; r4=$rss
run msconvert-cms1 msconvert --cms1 -o "$work/convert-msconvert-cms1" "$input";     m4=$wall
run msconvert-cms2 msconvert --cms2 -o "$work/convert-msconvert-cms2" "$input";     m5=$wall

echo "compressed sizes, quillon's libdeflate level against zlib's default level on the same blocks:"
"$levels" --level=2 "$work"/convert-quillon-ms1-ms2-bc/*.cms1 "$work"/convert-quillon-ms1-ms2-bc/*.cms2
rm -rf "$work/convert-quillon-ms1-ms2-bc"

awk -v q0="$q0" -v q1="$q1" -v m1="$m1" -v q2="$q2" -v m2="$m2" -v c1="$c1" -v d1="$d1" -v c2="$c2" -v d2="$d2" \
    -v q4="$q4" -v m4="$m4" -v m5="$m5" \
    -v r0="$r0" -v r1="$r1" -v r2="$r2" -v r3="$r3" -v r4="$r4" 'function ratio(a, b) { return a / (b > 0 ? b : 0.01) }
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  ms1 = ratio(m1, q1); ms2 = ratio(m2, q2); cms = ratio(m4, q4); limit = ratio(q1, q0)
  rss = r1; if (r2 > rss) rss = r2; if (r3 > rss) rss = r3; if (r4 > rss) rss = r4
  printf "MS1 text: quillon %.1fx faster than msconvert --ms1 in wall time, %.1fx in CPU time (goal 14x: %s)\n", ms1, ratio(d1, c1), verdict(ms1 >= 14)
  printf "MS1 text: %.2fx the decode-only pass (goal within 1.2x: %s)\n", limit, verdict(limit <= 1.2)
  printf "MS2 text: quillon %.1fx faster than msconvert --ms2 in wall time, %.1fx in CPU time (goal 15x: %s)\n", ms2, ratio(d2, c2), verdict(ms2 >= 15)
  printf "MS1 + MS2 compressed: quillon %.1fx faster than msconvert --cms1 alone (goal 5x: %s), %.1fx --cms1 + --cms2\n", cms, verdict(cms >= 5), ratio(m4 + m5, q4)
  printf "quillon peak RSS: %.1f MB converting, %.1f MB decoding only (goal < 64 MB: %s)\n", rss / 1024, r0 / 1024, verdict(rss < 65536)
}'
