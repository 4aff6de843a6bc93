#!/bin/sh
# A search engine reads the outputs: Comet (Debian comet-ms, run as a black box)
# searches the MS2 file, the MGF file and the mzML file quillon writes of the BSA
# run tests/data/raw/BSA_min_23.raw against the bovine serum albumin sequence
# (bench/data/bsa.fasta: the mature chain of UniProt P02769) and prints the
# peptide-spectrum matches of each at e-value < 0.01; the three must agree.
#
# usage: bench/comet_bsa.sh [BUILD_DIR]   (default: build)
set -eu
. "$(dirname "$0")/common.sh"
quillon=$(cd "${1:-$root/build}" && pwd)/src/app/quillon
[ -x "$quillon" ] || { echo "no $quillon: build it first" >&2; exit 2; }
command -v comet-ms >/dev/null || { echo "comet-ms not found (Debian package comet-ms)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
comet-ms -p > /dev/null 2>&1 || true  # writes comet.params.new, the engine's defaults
# Defaults but: this database, tab-separated results, a 3 Da precursor window
# (ion-trap MS2 of an LTQ Orbitrap XL), no isotope offsets, two threads.
sed -e "s|^database_name = .*|database_name = $here/data/bsa.fasta|" \
    -e "s|^output_txtfile = 0|output_txtfile = 1|" -e "s|^output_pepxmlfile = 1|output_pepxmlfile = 0|" \
    -e "s|^num_threads = 0|num_threads = 2|" -e "s|^peptide_mass_tolerance = .*|peptide_mass_tolerance = 3.0|" \
    -e "s|^peptide_mass_units = .*|peptide_mass_units = 0|" -e "s|^isotope_error = .*|isotope_error = 0|" \
    comet.params.new > comet.params
"$quillon" "$root/tests/data/raw/BSA_min_23.raw" -ms2 --mgf --mzml -o "$out" > /dev/null 2>&1
for kind in ms2 mgf mzML; do
  cp "BSA_min_23.$kind" "bsa_$kind.$kind"
  comet-ms -Pcomet.params "bsa_$kind.$kind" > "comet_$kind.log" 2>&1
  awk -F'\t' 'NR > 2 && $2 == 1 && $6 < 0.01 { print $1, $3, $12 }' "bsa_$kind.txt" | sort -n > "psm_$kind"
  printf '%-5s %3d spectra matched, %2d peptides: %s\n' "$kind" "$(wc -l < "psm_$kind")" \
    "$(cut -d' ' -f3 "psm_$kind" | sort -u | wc -l)" "$(cut -d' ' -f3 "psm_$kind" | sort -u | tr '\n' ' ')"
done
if cmp -s psm_ms2 psm_mgf && cmp -s psm_ms2 psm_mzML; then
  echo "the MS2, MGF and mzML searches match the same spectra to the same peptides"
else
  echo "the searches differ:"; diff psm_ms2 psm_mgf || true; diff psm_ms2 psm_mzML || true
  exit 1
fi
