#!/usr/bin/env bash
# Renders the quality-control report of a modern real file and the batch page of
# three runs in headless Chromium, and fails when a page logs a console error or
# lacks its plots.
# Usage: scripts/report_check.sh [build-dir] [run.png] [batch.png]
# With picture names, the pages are also pictured there (docs/report.png,
# docs/report-batch.png).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shot=${2:-}
batchShot=${3:-}
scripts/install-deps.sh --report
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=tests/data/raw/Exploris_DIA_16mzst.raw  # an Orbitrap Exploris 480 DIA run
# Converted from a folder of their own, whose name the pages show (in the pictures too).
examples=/tmp/quillon-example
rm -rf "$examples"
mkdir -p "$examples"
trap 'rm -rf "$work" "$examples"' EXIT
cp "$run" tests/data/raw/BSA_min_23.raw tests/data/raw/Stellar_DDA.raw "$examples/"
inputs=("$examples/Exploris_DIA_16mzst.raw" "$examples/BSA_min_23.raw" "$examples/Stellar_DDA.raw")
"$build/src/app/quillon" "${inputs[@]}" -ms2 --report -o "$work/out" 2>"$work/quillon.log" ||
  { cat "$work/quillon.log" >&2; exit 1; }
chrome=(chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile")

# render PAGE NAME PLOT...: the page's rendered DOM holds every PLOT and nothing went to the console
render() {
  page=$1; name=$2; shift 2
  "${chrome[@]}" --enable-logging=stderr --v=0 --dump-dom "file://$page" >"$work/$name.dom" 2>"$work/$name.log" || true
  if grep -E "Uncaught|ERROR:CONSOLE|CONSOLE\(" "$work/$name.log"; then
    echo "report_check: the $name page logged errors" >&2
    exit 1
  fi
  for plot in "$@"; do
    grep -q "data-plot=\"$plot\"" "$work/$name.dom" || { echo "report_check: no $plot plot in the $name page" >&2; exit 1; }
  done
  plots=$(grep -o "<svg " "$work/$name.dom" | wc -l)
}

render "$work/out/Exploris_DIA_16mzst.qc.html" run tic base-peak scan-rate cycle-time ms2-per-cycle \
  injection-over-time precursors charges peaks injection-time-MS1 injection-time-tandem
grep -q 'data-headline="ms2-rate"' "$work/run.dom" || { echo "report_check: no headline numbers" >&2; exit 1; }
runPlots=$plots
render "$work/out/quillon-batch.qc.html" batch trend-duration trend-ms1-rate trend-ms2-rate trend-cycle-time \
  trend-tic-area trend-two-plus
rows=$(grep -o '<tr data-run=' "$work/batch.dom" | wc -l)
[ "$rows" -eq 3 ] || { echo "report_check: $rows rows in the batch page, 3 expected" >&2; exit 1; }
# Printed, no page ends with a section heading whose section went to the next page.
"${chrome[@]}" --no-pdf-header-footer --print-to-pdf="$work/run.pdf" "file://$work/out/Exploris_DIA_16mzst.qc.html" 2>/dev/null
headings=$(grep -o '<h2>[^<]*</h2>' "$work/run.dom" | sed 's/<[^>]*>//g')
pdftotext -layout "$work/run.pdf" - | awk 'BEGIN { RS = "\f" } {
    n = split($0, line, "\n"); last = ""
    for (i = n; i > 0; i--) if (line[i] ~ /[^ ]/) { last = line[i]; break }
    gsub(/^ +| +$/, "", last); print last
  }' >"$work/page-ends.txt"
while IFS= read -r heading; do
  if grep -qxF "$heading" "$work/page-ends.txt"; then
    echo "report_check: the printed page ends with the heading \"$heading\"" >&2
    exit 1
  fi
done <<<"$headings"
if [ -n "$shot" ]; then
  "${chrome[@]}" --hide-scrollbars --screenshot="$shot" --window-size=1100,3800 \
    "file://$work/out/Exploris_DIA_16mzst.qc.html" 2>/dev/null
fi
if [ -n "$batchShot" ]; then
  "${chrome[@]}" --hide-scrollbars --screenshot="$batchShot" --window-size=1100,1500 \
    "file://$work/out/quillon-batch.qc.html" 2>/dev/null
fi
echo "report_check: the report of $run renders with $runPlots plots, the batch page of 3 runs with $plots, no console error"
