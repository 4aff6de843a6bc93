#!/usr/bin/env python3
"""Converts every input under the given folders in every output kind and form,
serially and two at a time, and records each run's output files, standard output,
standard error and exit status (times masked) under OUT. Two such records of two
builds compare with `diff -r`: a change that must keep every byte shows none,
and neither does a build for another processor, run under its emulator.

Usage: scripts/byte_identity.py [--emulator "COMMAND ARGS"] QUILLON OUT INPUT_DIR...
"""
import os
import re
import shlex
import subprocess
import sys

KINDS = ["-ms1", "-ms2", "-ms3", "-zs", "-uzs", "-srm"]
CONFIGS = {
    "text": KINDS,
    "binary": KINDS + ["-b"],
    "compressed": KINDS + ["-b", "-c"],
    "matrix-average-report": KINDS + ["-msmat", "--average", "3", "--report"],
    "compressed-matrix-charges": KINDS + ["-b", "-c", "-msmat", "-bin_size", "1/3", "--report",
                                          "--exact-precursor", "--charge-screening", "--consider-4",
                                          "--mz-decimals", "2", "--min-peaks", "10"],
    "custom-filter-rounded": ["-ms2", "--custom-filter", "ms2", "--custom-format", "ms2",
                              "--filter", "ms", "--intensity-decimals", "3", "-pMZ", "2"],
    "mzml-mgf": ["-ms2", "--mzml", "--mgf"],
    "mzml-numpress-exact": ["-ms2", "-b", "--mzml", "--mzml-numpress", "--mgf", "--exact-precursor"],
    "mzml-plain": ["--mzml", "--mzml-compress", "none"],
}
INPUT_SUFFIXES = (".raw", ".mzml", ".mzxml", ".gz")
TIME = re.compile(r"\d+(\.\d+)? s\b")
RUNNING = re.compile(r", \d+ running$", re.M)  # under -j 2 the other file may or may not have ended
RUN_SECONDS = 300  # one conversion of a small test input, also under an emulator
CREATED = re.compile(rb'"creationDate": "[^"]*"')  # when the mzQC file was written


def inputs(folders):
    found = []
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if name.lower().endswith(INPUT_SUFFIXES):
                    found.append(os.path.abspath(os.path.join(root, name)))
    return sorted(found)


def base_name(path):
    name = os.path.basename(path)
    if name.lower().endswith(".gz"):
        name = name[:-3]
    return name.rsplit(".", 1)[0] if "." in name else name


def groups(files):
    """Batches without two inputs of one base name, in input order."""
    batches = []
    for path in files:
        for batch in batches:
            if all(base_name(other) != base_name(path) for other in batch):
                batch.append(path)
                break
        else:
            batches.append([path])
    return batches


def run(quillon, args, out, root, sort_lines):
    os.makedirs(out, exist_ok=True)
    try:
        done = subprocess.run(quillon + args + ["-o", out], capture_output=True, cwd=out, timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        sys.exit("byte_identity: %s did not end within %d s" % (" ".join(quillon + args), RUN_SECONDS))
    for name in os.listdir(out):
        if name.endswith(".mzQC"):
            path = os.path.join(out, name)
            with open(path, "rb") as f:
                data = CREATED.sub(b'"creationDate": "T"', f.read())
            with open(path, "wb") as f:
                f.write(data)
    streams = []
    for data in (done.stdout, done.stderr):
        text = TIME.sub("T s", data.decode("utf-8", "replace")).replace(root, "OUT")
        lines = RUNNING.sub("", text).splitlines()
        streams.append("\n".join(sorted(lines) if sort_lines else lines))
    with open(out + ".streams", "w") as record:
        record.write("exit %d\n--- stdout\n%s\n--- stderr\n%s\n" % (done.returncode, streams[0], streams[1]))


def main():
    args = sys.argv[1:]
    emulator = []
    if args[:1] == ["--emulator"]:
        emulator, args = shlex.split(args[1]), args[2:]
    quillon, out, folders = emulator + [os.path.abspath(args[0])], os.path.abspath(args[1]), args[2:]
    files = inputs(folders)
    runs = 0
    for config, flags in CONFIGS.items():
        for index, path in enumerate(files):
            run(quillon, [path] + flags, os.path.join(out, config, "serial", "%03d" % index), out, False)
            runs += 1
        for index, batch in enumerate(groups(files)):
            run(quillon, batch + flags + ["-j", "2"], os.path.join(out, config, "j2", "%03d" % index), out, True)
            runs += 1
    print("%d inputs, %d configurations, %d runs" % (len(files), len(CONFIGS), runs))


if __name__ == "__main__":
    main()
