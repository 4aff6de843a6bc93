#!/usr/bin/env bash
# Pictures the main dialog on a virtual X display into docs/dialog.png.
# Usage: scripts/screenshot.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target quillon
mkdir -p docs
# The program grabs its own window once it is laid out, saves it and exits.
QT_QPA_PLATFORM=xcb QUILLON_SCREENSHOT="$PWD/docs/dialog.png" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/src/app/quillon"
echo "docs/dialog.png written"
