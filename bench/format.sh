#!/bin/sh
# Builds and runs the peak-line formatting benchmark: Quillon's formatter against
# glibc snprintf on 10 million "%.4f %.1f\n" lines (or the count given as $1).
set -eu
. "$(dirname "$0")/common.sh"
build_bench format_bench
"$build/bench/format_bench" "${1:-10000000}"
