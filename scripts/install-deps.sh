#!/usr/bin/env bash
# Installs every Debian package Quillon needs to build, test and benchmark.
# Safe to run again: apt-get skips what is already installed.
# Usage: scripts/install-deps.sh [--bench|--report|--package|--fuzz|--workflow|--arm64 SYSROOT]
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  zlib1g-dev libdeflate-dev libpugixml-dev libmsnumpress-dev nlohmann-json3-dev nettle-dev
  python3 python3-jsonschema  # the tests validate each mzQC file against its schema
  libxml2-utils  # and each mzML file against the mzML schema
  qt6-base-dev libgtest-dev libgmock-dev
  xvfb xauth locales
  dpkg-dev man-db
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libpwiz-tools time)
fi
if [ "${1:-}" = "--report" ]; then
  packages+=(chromium fonts-dejavu-core poppler-utils)  # renders and prints the quality-control report headlessly
fi
if [ "${1:-}" = "--package" ]; then
  packages+=(lintian)  # checks the .deb as a distribution would
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The arm64 cross build (scripts/arm64.sh): the cross compiler, the emulator that
# runs its tests, and the tools that package and check its .deb. Its libraries
# are unpacked into SYSROOT below, never installed.
if [ "${1:-}" = "--arm64" ]; then
  packages+=(crossbuild-essential-arm64 qemu-user-static lintian file ccache)
fi
# The workflow engine that spreads a batch over cores or cluster nodes (workflow/).
if [ "${1:-}" = "--workflow" ]; then
  packages+=(snakemake)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The locale tests convert under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The arm64 libraries the command-line build links, with what their programs need
# at run time under the emulator (qemu -L SYSROOT), unpacked with dpkg -x into a
# private folder. They are never installed: libmsnumpress-dev is not multi-arch,
# and its arm64 package would replace the amd64 one the native build needs.
# SYSROOT/DEBIAN holds the runtime packages' shlibs and symbols, which is where
# dpkg-shlibdeps looks for a library that no installed package owns.
if [ "${1:-}" = "--arm64" ]; then
  sysroot=${2:?usage: scripts/install-deps.sh --arm64 SYSROOT}
  runtime=(libc6 libgcc-s1 libstdc++6 zlib1g libdeflate0 libpugixml1v5 libmsnumpress1 libnettle8)
  devel=(zlib1g-dev libdeflate-dev libpugixml-dev libmsnumpress-dev nettle-dev libgtest-dev libgmock-dev)
  wanted="${runtime[*]} ${devel[*]} nlohmann-json3-dev"
  if [ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$wanted" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      $SUDO dpkg --add-architecture arm64
    fi
    if ! apt-cache show libc6:arm64 >/dev/null 2>&1; then
      $SUDO apt-get update -qq
    fi
    rm -rf "$sysroot"
    mkdir -p "$sysroot/DEBIAN" "$sysroot.debs"
    debs=$(cd "$sysroot.debs" && pwd)
    names=()
    for p in "${runtime[@]}" "${devel[@]}"; do names+=("$p:arm64"); done
    names+=(nlohmann-json3-dev)  # headers only, the same for every architecture
    # As root, apt's download user cannot write into a folder it does not own.
    (cd "$debs" && rm -f ./*.deb && apt-get download -qq -o APT::Sandbox::User=root "${names[@]}")
    for deb in "$debs"/*.deb; do dpkg -x "$deb" "$sysroot"; done
    for p in "${runtime[@]}"; do
      control=$(mktemp -d)
      dpkg-deb -e "$debs/${p}_"*_arm64.deb "$control"
      for file in shlibs symbols; do
        if [ -f "$control/$file" ]; then cat "$control/$file" >>"$sysroot/DEBIAN/$file"; fi
      done
      rm -rf "$control"
    done
    # Links that name a host path (libz.so -> /lib/...) point into the sysroot instead.
    find "$sysroot" -type l -lname '/*' | while read -r link; do
      ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$sysroot$(readlink "$link")")" "$link"
    done
    echo "$wanted" >"$sysroot/.packages"
  fi
fi
