#!/usr/bin/env bash
# The command-line program on ARM64 (no dialog), built on this x86-64 machine with
# Debian's cross toolchain and run under qemu-aarch64-static:
#  1. cross-builds the program and its tests against arm64 libraries unpacked into
#     BUILD_DIR/sysroot (scripts/install-deps.sh --arm64);
#  2. runs every test under the emulator, the program the tests start too, each
#     test with a time limit so that none can hang the run (the whole suite: it
#     costs about a minute of emulation);
#  3. converts every input of tests/data in every kind and form
#     (scripts/byte_identity.py) with the native program and with the arm64 one
#     and compares the outputs byte for byte;
#  4. builds quillon_<version>_arm64.deb, checks it with lintian and runs the
#     program it installs.
# Usage: scripts/arm64.sh [BUILD_DIR] [NATIVE_QUILLON]
#   NATIVE_QUILLON: the x86-64 program to compare with (default build/src/app/quillon).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm64}
native=${2:-build/src/app/quillon}
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6  # the machine is shared
test_seconds=300             # one test under emulation; the slowest takes about 30 s

if [ ! -x "$native" ]; then
  echo "arm64: no native program at $native to compare with (scripts/test.sh build makes it)" >&2
  exit 1
fi
scripts/install-deps.sh --arm64 "$build/sysroot"
sysroot=$(cd "$build/sysroot" && pwd)
emulator="qemu-aarch64-static -L $sysroot"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUILLON_ARM64_SYSROOT="$sysroot" \
  -DQUILLON_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j"$jobs"
file "$build/src/app/quillon" | grep -q "ARM aarch64"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout "$test_seconds"

work="$build/byte-identity"
rm -rf "$work"
python3 scripts/byte_identity.py "$native" "$work/x86-64" tests/data
python3 scripts/byte_identity.py --emulator "$emulator" "$build/src/app/quillon" "$work/arm64" tests/data
if ! diff -r "$work/x86-64" "$work/arm64" >"$work.diff"; then
  echo "arm64: outputs differ from the x86-64 program's:" >&2
  head -50 "$work.diff" >&2
  exit 1
fi
echo "arm64: every output of every input of tests/data is the same as on x86-64 ($(find "$work/arm64" -type f | wc -l) files)"

# dpkg-shlibdeps reads the arm64 libraries with the arm64 objdump.
rm -f "$build"/quillon_*.deb
(cd "$build" && DEB_HOST_ARCH=arm64 cpack -G DEB)
deb=$(ls "$build"/quillon_*_arm64.deb)
lintian --fail-on error,warning "$deb"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
file "$root/usr/bin/quillon" | grep -q "ARM aarch64.*, stripped"
$emulator "$root/usr/bin/quillon" --version
MANPAGER=cat MANWIDTH=80 man -l "$root/usr/share/man/man1/quillon.1.gz" >"$root/quillon.txt"
grep -q "EXIT STATUS" "$root/quillon.txt"
for doc in README.md copyright changelog.gz; do test -f "$root/usr/share/doc/quillon/$doc"; done
echo "arm64: $deb built and checked"
