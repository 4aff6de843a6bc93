#!/usr/bin/env bash
# Pictures the main dialog on a virtual X display: docs/dialog.png as it starts,
# docs/dialog-after-run.png after it converted examples/small.RAW into MS1 and
# MS2 files (its summary line under the progress bars).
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
