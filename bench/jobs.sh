#!/bin/sh
# Several files at a time: 8 copies of the generated mzML converted to MS1 and MS2
# files with -j 1, -j 2 and -j 0, in one run. Per setting: wall time, CPU time
# (user + system) and their ratio wall / (CPU / cores), which is 1.00 when every
# core was busy the whole run, and the peak RSS of the whole process. The files
# of every setting must be the same bytes as those of -j 1.
#
# usage: bench/jobs.sh [BUILD_DIR] [MEGABYTES] [OPTIONS]
#   BUILD_DIR  a build tree holding src/app/quillon (default: build)
#   MEGABYTES  size of the generated input, each copy (default 256: the copies and
#              their outputs take about 20 times that on disk)
#   OPTIONS    the output form, e.g. "-b -c" (default: text)
# Cores are those the process may run on: run it under `taskset -c 2,3` for two.
# The input is generated into bench/work/ (not versioned) when missing; the copies
# are real copies (quillon converts links to one file once) and are removed
# afterwards with the outputs.
# Goals: every setting within 1.15x of its CPU time divided by the cores, -j 2 and
# -j 0 no slower than -j 1, peak RSS under 64 MB per running file.
set -eu
. "$(dirname "$0")/common.sh"
mzml_args "${1:-}" "${2:-256}"
form=${3:-}
quillon=$build/src/app/quillon
copies=8
cores=$(nproc)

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
  # shellcheck disable=SC2086 # the form is words
  measure "jobs-$1" "$quillon" "$batch"/in/*.mzML -ms1 -ms2 $form -j "$1" -o "$out"
  ratio=$(awk -v w="$wall" -v c="$cpu" -v n="$cores" 'BEGIN { printf "%.2f", w / (c > 0 ? c / n : 0.01) }')
  printf '%-8s %8.2f s %8.2f s %8s %8d KB  %s\n' "-j $1" "$wall" "$cpu" "$ratio" "$rss" "$(du -sh "$out" | cut -f1)"
}

# sums JOBS: the checksums of every file -j JOBS wrote, which then goes: what
# the next setting writes must not cost more for the files of the last one
# still on the disk (ext4 then took up to twice the system time here)
sums() {
  (cd "$batch/out-$1" && sha256sum -- *)
  rm -rf "$batch/out-$1"
}

# same JOBS: every file of -j JOBS is the same bytes as the one of -j 1
same() {
  [ "$(sums "$1")" = "$sums1" ] || { echo "-j 1 and -j $1 wrote different files" >&2; exit 1; }
}

# A batch first, unmeasured: the first run to write here right after
# bench/convert.sh (which writes and deletes gigabytes) took far more system
# time than the runs after it (-j 1: 8.64 s for 14.25 CPU-s, 6.2 of them
# system; after this batch 5.92 s for 10.53, 2.7 system; with the page cache
# dropped first 4.7 s, 0.8 system)
# shellcheck disable=SC2086 # the form is words
"$quillon" "$batch"/in/*.mzML -ms1 -ms2 $form -j 0 -o "$batch/out-warm" > /dev/null 2>&1 || true
rm -rf "$batch/out-warm"; sync

echo "input: $copies copies of $input ($(du -m "$input" | cut -f1) MB each), -ms1 -ms2 ${form:-(text)}, $cores cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %8s %11s  %s\n' run wall cpu ratio "peak RSS" output
run 1; w1=$wall; q1=$ratio; r1=$rss; sums1=$(sums 1)
run 2; w2=$wall; q2=$ratio; r2=$rss; same 2
run 0; w0=$wall; q0=$ratio; r0=$rss; same 0
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$batch"

awk -v w1="$w1" -v w2="$w2" -v w0="$w0" -v q1="$q1" -v q2="$q2" -v q0="$q0" -v r1="$r1" -v r2="$r2" -v r0="$r0" \
    'function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  printf "wall / (CPU / cores): -j 1 %.2f, -j 2 %.2f, -j 0 %.2f (goal <= 1.15: %s, %s, %s)\n", q1, q2, q0, verdict(q1 <= 1.15), verdict(q2 <= 1.15), verdict(q0 <= 1.15)
  printf "-j 2: %.2fx, -j 0: %.2fx the speed of -j 1 in wall time (goal >= 1: %s, %s)\n", w1 / (w2 > 0 ? w2 : 0.01), w1 / (w0 > 0 ? w0 : 0.01), verdict(w2 <= w1), verdict(w0 <= w1)
  printf "peak RSS: %.1f MB at -j 1, %.1f MB at -j 2 (%.1f MB per running file), %.1f MB at -j 0 (goal < 64 MB per file: %s)\n", r1 / 1024, r2 / 1024, r2 / 2048, r0 / 1024, verdict(r1 < 65536 && r2 < 2 * 65536)
}'
