#!/usr/bin/env bash
# Runs workflow/Snakefile with two cores on three small inputs and checks that it
# writes what quillon writes for them directly; then once more with a malformed
# input among them: its job fails (snakemake exits non-zero), leaving no output,
# and the other jobs complete.
# usage: scripts/workflow_check.sh [BUILD_DIR]   (needs scripts/install-deps.sh --workflow)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
quillon=$root/${1:-build}/src/app/quillon
[ -x "$quillon" ] || { echo "no $quillon: build it first" >&2; exit 2; }
command -v snakemake >/dev/null || { echo "snakemake not found: scripts/install-deps.sh --workflow" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cp tests/data/small.mzML tests/data/small.zlib.mzXML tests/data/small2.RAW "$work/in/"
outputs="small.ms1 small.ms2 small.msmat small.mgf small.mzML small.zlib.ms1 small.zlib.ms2 small.zlib.msmat small.zlib.mgf"
outputs="$outputs small.zlib.mzML small2.ms1 small2.ms2 small2.msmat small2.mgf small2.mzML"
"$quillon" "$work"/in/* -ms1 -ms2 -msmat --mgf --mzml --min-peaks 10 -o "$work/direct" >/dev/null 2>&1

# run NAME [snakemake options...]: the workflow into $work/NAME, logs in $work/NAME-logs
# (extra quillon options in $extra, as YAML list items)
extra=""
run() {
  name=$1; shift
  cat >"$work/$name.yaml" <<YAML
input_dir: $work/in
glob: "*"
output_dir: $work/$name
log_dir: $work/$name-logs
kinds: [ms1, ms2, msmat, mgf, mzml]
form: text
options: ["--min-peaks", "10"$extra]
quillon: $quillon
YAML
  snakemake --snakefile "$root/workflow/Snakefile" --configfile "$work/$name.yaml" --directory "$work" \
    --cores 2 "$@" >"$work/$name.snakemake.log" 2>&1
}

fail() { echo "workflow check: $*" >&2; exit 1; }

# expect_outputs NAME: every output of the three good inputs equals the direct conversion
expect_outputs() {
  for file in $outputs; do
    cmp -s "$work/$1/$file" "$work/direct/$file" || fail "$1/$file differs from quillon's own conversion"
  done
  for input in small small.zlib small2; do
    [ -s "$work/$1-logs/$input.log" ] || fail "no log of $input in $1-logs"
  done
}

run good || { cat "$work/good.snakemake.log" >&2; fail "the workflow failed on good inputs"; }
expect_outputs good
[ "$(ls -A "$work/good" | wc -l)" -eq 15 ] || fail "good: $(ls -A "$work/good") instead of the fifteen outputs"

# With --report, a last job builds the batch page from the jobs' mzQC files: the
# page quillon writes when it converts the three inputs in one run.
"$quillon" "$work"/in/* -ms1 -ms2 -msmat --mgf --mzml --min-peaks 10 --report -o "$work/direct-report" >/dev/null 2>&1
extra=', "--report"'
run report || { cat "$work/report.snakemake.log" >&2; fail "the workflow failed with --report"; }
extra=""
cmp -s "$work/report/quillon-batch.qc.html" "$work/direct-report/quillon-batch.qc.html" ||
  fail "report: the batch page differs from quillon's own"
[ "$(ls -A "$work/report" | wc -l)" -eq 22 ] || fail "report: $(ls -A "$work/report") instead of the fifteen outputs, 3 pages, 3 mzQC files and the batch page"

cp tests/data/bad/bad_zlib.mzML "$work/in/broken.mzML"
if run mixed --keep-going; then
  fail "the workflow succeeded with a malformed input"
fi
expect_outputs mixed
[ "$(ls -A "$work/mixed" | wc -l)" -eq 15 ] || fail "mixed: $(ls -A "$work/mixed") instead of the fifteen good outputs"
grep -q "Cannot convert" "$work/mixed-logs/broken.log" || fail "broken.log does not say why"
grep -q "Error in rule convert" "$work/mixed.snakemake.log" || fail "snakemake did not report the failed job"
echo "workflow check: 3 inputs converted by 3 jobs, with --report and a batch page; a malformed fourth failed its job alone"
