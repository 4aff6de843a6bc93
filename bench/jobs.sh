#!/bin/sh
# Several files at a time: 8 copies of the generated mzML converted to MS1 and MS2
# text files with -j 1 and with -j 2, in one run: the wall-time ratio and the peak
# RSS of the whole process.
#
# usage: bench/jobs.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  a build tree holding src/app/quillon (default: build)
#   MEGABYTES  size of the generated input, each copy (default 256: the copies and
#              their outputs take about 20 times that on disk)
# The input is generated into bench/work/ (not versioned) when missing; the copies
# are real copies (quillon converts links to one file once) and are removed
# afterwards with the outputs.
# Goals on a 2-core machine: -j 2 at least 1.7x faster than -j 1, peak RSS under
# 64 MB per running file.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "${1:-}" "${2:-256}"
quillon=$build/src/app/quillon
copies=8

[ -x "$quillon" ] || { echo "no $quillon: build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }
warm_input
batch=$work/jobs
rm -rf "$batch"; mkdir -p "$batch/in"
i=1
while [ "$i" -le "$copies" ]; do
  cp "$input" "$batch/in/copy$i.mzML"
  i=$((i + 1))
done
cat "$batch"/in/*.mzML > /dev/null

# run JOBS: converts the copies with -j JOBS into $batch/out-JOBS; sets wall, cpu and rss
run() {
  out=$batch/out-$1
  rm -rf "$out"
  measure "jobs-$1" "$quillon" "$batch"/in/*.mzML -ms1 -ms2 -j "$1" -o "$out"
  printf '%-8s %8.2f s %8.2f s %8d KB  %s\n' "-j $1" "$wall" "$cpu" "$rss" "$(du -sh "$out" | cut -f1)"
}

echo "input: $copies copies of $input ($(du -m "$input" | cut -f1) MB each); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %11s  %s\n' run wall cpu "peak RSS" output
run 1; w1=$wall; r1=$rss
run 2; w2=$wall; r2=$rss
cmp -s "$batch/out-1/copy1.ms2" "$batch/out-2/copy1.ms2" || { echo "-j 1 and -j 2 wrote different files" >&2; exit 1; }
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$batch"

awk -v w1="$w1" -v w2="$w2" -v r1="$r1" -v r2="$r2" 'function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  ratio = w1 / (w2 > 0 ? w2 : 0.01)
  printf "-j 2: %.2fx faster than -j 1 in wall time (goal 1.7x: %s)\n", ratio, verdict(ratio >= 1.7)
  printf "peak RSS: %.1f MB with one file running, %.1f MB with two, %.1f MB per running file (goal < 64 MB: %s)\n", r1 / 1024, r2 / 1024, r2 / 2048, verdict(r2 < 2 * 65536)
}'
