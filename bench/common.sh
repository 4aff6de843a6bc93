# Shared parts of the benchmark scripts, sourced by them after `set -eu`.
# $0 is the sourcing script: here is bench/, root the project.
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

# mzml_args [BUILD_DIR] [MEGABYTES | profile]: sets build, size, work and input
# (the generated mzML in bench/work/, not versioned): the developers' scaled
# file of MEGABYTES, or with "profile" the 190 MB file of real profile MS1 scans
mzml_args() {
  build=${1:-$here/../build}
  size=${2:-1024}
  work=$here/work
  generator=make_big_mzml.py
  input=$work/big_${size}MB.mzML
  if [ "$size" = profile ]; then
    size=190
    generator=make_profile_mzml.py
    input=$work/profile_${size}MB.mzML
  fi
}

# warm_input: generates $input when missing, then reads it once so every run
# starts from a warm page cache
warm_input() {
  mkdir -p "$work"
  if [ ! -f "$input" ]; then
    echo "generating $input ..."
    python3 "$here/$generator" "$input" "$size"
  fi
  cat "$input" > /dev/null
}

# measure LABEL COMMAND...: runs COMMAND under /usr/bin/time -v once earlier
# writes are on disk, its output in
# $work/LABEL.out, its errors and the time report in $work/LABEL.time; sets
# wall (seconds), rss (peak KB) and cpu (user + system seconds)
measure() {
  time_log=$work/$1.time; out_log=$work/$1.out; shift
  # What earlier runs wrote is on disk first: the kernel's writing it out while
  # this run writes would be counted against this run.
  sync
  /usr/bin/time -v "$@" > "$out_log" 2> "$time_log" || { cat "$out_log" "$time_log" >&2; exit 1; }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$time_log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$time_log")
  cpu=$(sed -n 's/.*User time (seconds): //p; s/.*System time (seconds): //p' "$time_log" |
        awk '{ s += $1 } END { print s }')
}

# build_bench TARGET: builds TARGET in a Release tree without dialog and tests
# ($QUILLON_BENCH_BUILD, default build-bench), showing the log's end on failure;
# sets build
build_bench() {
  build=${QUILLON_BENCH_BUILD:-"$root/build-bench"}
  log="$build/$1.log"
  mkdir -p "$build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF &&
         cmake --build "$build" -j2 --target "$1"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# run_row WIDTH PREFIX LABEL COMMAND...: runs COMMAND (which writes into
# $work/PREFIX-LABEL/, made empty first) under measure, prints one row of label,
# wall, cpu, peak RSS and output size, then removes the output unless KEEP is set
run_row() {
  width=$1; out=$work/$2-$3; label=$3; shift 3
  rm -rf "$out"; mkdir -p "$out"
  measure "$(basename "$out")" "$@"
  printf "%-${width}s %8.2f s %8.2f s %8d KB  %s\n" "$label" "$wall" "$cpu" "$rss" "$(du -sh "$out" | cut -f1)"
  [ -n "${KEEP:-}" ] || rm -rf "$out"
}
