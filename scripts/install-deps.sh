#!/usr/bin/env bash
# Installs every Debian package Quillon needs to build, test and benchmark.
# Safe to run again: apt-get skips what is already installed.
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
