#!/bin/sh
# What the quality-control report costs: the same MS1 + MS2 text conversion of the
# generated mzML with and without --report, in one run, alternating, each twice,
# and the report alone (--report-only).
#
# usage: bench/report.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding src/app/quillon (default: build)
#   MEGABYTES  size of the generated input (default 1024)
# Goal: --report adds at most 10 % to the conversion's wall time.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "$@"
quillon=$build/src/app/quillon
[ -x "$quillon" ] || { echo "no $quillon: build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
warm_input

# run LABEL ARGS...: one row of quillon with ARGS, writing into $work/report-LABEL/
run() { label=$1; shift; run_row 16 report "$label" "$quillon" "$input" "$@" -path "$work/report-$label"; }

echo "input: $input ($(du -mL "$input" | cut -f1) MB)"
printf '%-16s %10s %10s %11s  %s\n' run wall cpu "peak RSS" output
run plain-1 -ms1 -ms2;           p1=$wall
run report-1 -ms1 -ms2 --report; r1=$wall
run plain-2 -ms1 -ms2;           p2=$wall
run report-2 -ms1 -ms2 --report; r2=$wall
run report-only --report-only

awk -v p1="$p1" -v p2="$p2" -v r1="$r1" -v r2="$r2" 'BEGIN {
  p = p1 < p2 ? p1 : p2; r = r1 < r2 ? r1 : r2
  extra = (r - p) / (p > 0 ? p : 0.01) * 100
  printf "--report adds %.1f %% to the best wall time (%.2f s against %.2f s; goal at most 10 %%: %s)\n", extra, r, p, extra <= 10 ? "met" : "NOT met"
}'
