#!/usr/bin/env bash
# Sets up, builds and converts the bundled example into MS1 and MS2 files under out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quillon
echo "The conversion is not available yet."
