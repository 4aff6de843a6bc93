#!/usr/bin/env bash
# Runs one libFuzzer target for a while with AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: scripts/fuzz.sh TARGET SECONDS [build-dir]
# TARGET: mzml, mzxml, raw, deferred, append, command_line, report or mzml_writer. Findings land in
# build-dir/findings/TARGET; keep each,
# once fixed, as a regression file under tests/data/bad/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [build-dir]}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [build-dir]}
build=${3:-build-fuzz}
scripts/install-deps.sh --fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON \
    -DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" >/dev/null

# Seeds: the small real files and their edited copies, by format.
corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
dict=(-dict=fuzz/xml.dict)
case "$target" in
  mzml) find tests/data -name '*.mzML' -size -100k -exec cp -n {} "$corpus/" \; ;;
  mzxml) find tests/data -name '*.mzXML' -size -100k -exec cp -n {} "$corpus/" \; ;;
  raw) find tests/data -iname '*.raw' -size -250k -exec cp -n {} "$corpus/" \; ; dict=() ;;
  deferred) find tests/data \( -name '*.mzML' -o -name '*.mzXML' \) -size -100k -exec cp -n {} "$corpus/" \; ;;
  append)  # form and decimals, the existing file's bytes, a header line, then records of raw fields
    printf '\000\011\011\010\000\000' >"$corpus/text-nothing"
    printf '\004\010\010\010\010\001\000\000\000\002\000\000\000\000' >"$corpus/binary-after-a-prefix"
    { printf '\002\010\010\010\000\026CreationDate\t1-1-2000\n\001'; head -c 60 /dev/zero
      printf '\001\002\000\000\000'; head -c 8 /dev/zero
      printf '\002\000\000\000\000\000\000\131\100\000\000\040\101\000\000\000\000\000\000\151\100\000\000\240\101'
    } >"$corpus/compressed-record"
    dict=() ;;
  command_line)  # arguments separated by NUL bytes
    printf 'a.raw\0-ms1\0-ms2\0-pMZ\0003\0-path\0out' >"$corpus/short"
    printf 'a.mzML\0--min-peaks=10\0--rt-min\0005.5\0-o\0out\0--filter\0Full ms' >"$corpus/long"
    printf 'x.raw -ms2 -bin_size 1/3 -c -b -msmat' >"$corpus/one-token"
    dict=(-dict=fuzz/command_line.dict) ;;
  report)  # run facts, then scans of fixed-size records with raw doubles
    printf '\010run.RAW\003LTQ\002SN\000\000\000\000\000\000\000\000\113\000\000\000\000\000' >"$corpus/empty"
    head -c 8192 tests/data/small.RAW >"$corpus/raw-bytes"
    dict=() ;;
  mzml_writer)  # flags, the run's texts and values, then spectra of details and peaks
    printf '\001\003run\010a/b.RAW\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\002' >"$corpus/zlib"
    { printf '\016\005\002id\000\000\001\002'; head -c 5064 tests/data/small.RAW | tail -c 64; } >"$corpus/numpress-own-encoder-sha1-later"
    { printf '\200\000\000\000\000\000\000\000\000\000\000\000\000\000\000\003'; head -c 11048 tests/data/small.RAW | tail -c 2048; } >"$corpus/plain-three"
    dict=() ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

"$build/fuzz/fuzz_$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" -max_len=262144 \
  -timeout=20 -rss_limit_mb=1024 -artifact_prefix="$findings/" -print_final_stats=1 2>&1 | tail -25
