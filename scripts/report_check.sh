#!/usr/bin/env bash
# Renders the quality-control report of a real file in headless Chromium and
# fails when the page logs a console error or lacks its plots.
# Usage: scripts/report_check.sh [build-dir] [screenshot.png]
# With a screenshot name, the page is also pictured there (docs/report.png).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shot=${2:-}
scripts/install-deps.sh --report
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=tests/data/raw/BSA_min_23.raw  # a real LTQ Orbitrap XL run
"$build/src/app/quillon" "$input" -ms2 --report -o "$work/out" 2>"$work/quillon.log" ||
  { cat "$work/quillon.log" >&2; exit 1; }
page="$work/out/BSA_min_23.qc.html"
chrome=(chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile")
"${chrome[@]}" --enable-logging=stderr --v=0 --dump-dom "file://$page" >"$work/dom.html" 2>"$work/chromium.log" || true
if grep -E "Uncaught|ERROR:CONSOLE|CONSOLE\(" "$work/chromium.log"; then
  echo "report_check: the page logged errors" >&2
  exit 1
fi
plots=$(grep -o "<svg " "$work/dom.html" | wc -l)
for plot in tic base-peak scan-rate precursors charges peaks injection-time; do
  grep -q "data-plot=\"$plot\"" "$work/dom.html" || { echo "report_check: no $plot plot in the rendered page" >&2; exit 1; }
done
[ "$plots" -ge 7 ] || { echo "report_check: $plots plots rendered, 7 expected" >&2; exit 1; }
if [ -n "$shot" ]; then
  "${chrome[@]}" --hide-scrollbars --screenshot="$shot" --window-size=1200,2400 "file://$page" 2>/dev/null
fi
echo "report_check: the report of $input renders with $plots plots and no console error"
