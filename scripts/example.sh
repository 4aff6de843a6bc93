#!/usr/bin/env bash
# Sets up, builds and converts the bundled example into MS1 and MS2 files under out/.
# BUILD_DIR chooses the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillon
"$build/src/app/quillon" examples/small.RAW -ms1 -ms2 -path out
echo
echo "Converted examples/small.RAW into:"
for f in out/small.ms1 out/small.ms2; do
  echo "  $(pwd)/$f ($(grep -c '^S' "$f") spectra)"
done
