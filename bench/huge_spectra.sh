#!/usr/bin/env bash
# Peak RSS with spectra of 300,000 to 990,000 peaks (60 MB mzML files of real
# profile shapes, bench/make_profile_mzml.py --peaks N), and with spectra of
# 990,000 peaks among five times as many of 99,000 (just under the size read
# alone): the decode-only pass, then every output form with -ms1 and with
# -ms1 -ms2, and msconvert --ms1 on the same file for its wall time and memory.
# Goal: every quillon run under 64 MB (64,000 KB) of peak RSS.
# Usage: bench/huge_spectra.sh [build] [PEAKS[,PEAKS...]...]   (run under taskset -c 2,3)
set -eu
source "$(dirname "$0")/common.sh"
mzml_args "${1:-}"
shift || true
sizes=${*:-300000 600000 900000 990000 990000,99000,99000,99000,99000,99000}
quillon=$build/src/app/quillon
decode=$build/bench/read_bench
for program in "$quillon" "$decode"; do
  [ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
peer=$(command -v msconvert || true)

run() { label=$1; shift; run_row 24 huge "$label" "$@"; }
worst=0
for peaks in $sizes; do
  input=$work/profile_60MB_${peaks}peaks.mzML
  mkdir -p "$work"
  [ -f "$input" ] || python3 "$here/make_profile_mzml.py" "$input" 60 --peaks "$peaks" >/dev/null
  cat "$input" > /dev/null
  echo "input: $input ($peaks peaks a spectrum)"
  printf '%-24s %10s %10s %11s  %s\n' run wall cpu "peak RSS" output
  run decode-only "$decode" "$input"
  for kinds in "-ms1" "-ms1 -ms2"; do
    for form in "" "-b" "-b -c"; do
      l="quillon${kinds// /}${form// /}"
      # shellcheck disable=SC2086
      run "$l" "$quillon" "$input" $kinds $form -o "$work/huge-$l"
      [ "$rss" -gt "$worst" ] && worst=$rss
    done
  done
  [ -z "$peer" ] || run msconvert-ms1 msconvert --ms1 -o "$work/huge-msconvert-ms1" "$input"
done
awk -v worst="$worst" 'BEGIN { printf "largest quillon peak RSS: %d KB (goal under 64,000 KB: %s)\n", worst, worst < 64000 ? "met" : "NOT met" }'
