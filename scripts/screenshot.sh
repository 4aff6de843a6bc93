#!/usr/bin/env bash
# Pictures the main dialog on a virtual X display: docs/dialog.png as it starts,
# docs/dialog-after-run.png after it converted examples/small.RAW into MS1 and
# MS2 files (its summary and table of files under the progress bars), and
# docs/dialog-failure-1366x768-x1.5.png after a batch with a malformed file on
# a 1366x768 screen at scale 1.5.
# Usage: scripts/screenshot.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target quillon quillon_dialog_picture
mkdir -p docs
# The program grabs its own window once it is laid out, saves it and exits.
QT_QPA_PLATFORM=xcb QUILLON_SCREENSHOT="$PWD/docs/dialog.png" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/src/app/quillon"
echo "docs/dialog.png written"
# The run writes beside its input, as a selection sets the output folder; the
# folder's name shows in the picture.
work=/tmp/quillon-example
rm -rf "$work"
mkdir -p "$work"
cp examples/small.RAW "$work/"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/src/app/dialog/quillon_dialog_picture" "$PWD/docs/dialog-after-run.png" "$work/small.RAW"
rm -rf "$work"
echo "docs/dialog-after-run.png written"
# A laptop screen at 150 %: a batch of two good files and a truncated one, with
# their reports; the failure stays in the table, the run controls in view.
mkdir -p "$work"
cp examples/small.RAW tests/data/small2.RAW tests/data/bad/truncated.mzML "$work/"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1366x768x24" \
  "$build/src/app/dialog/quillon_dialog_picture" "$PWD/docs/dialog-failure-1366x768-x1.5.png" --report \
  "$work/small.RAW" "$work/small2.RAW" "$work/truncated.mzML"
rm -rf "$work"
echo "docs/dialog-failure-1366x768-x1.5.png written"
