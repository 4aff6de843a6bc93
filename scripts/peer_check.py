#!/usr/bin/env python3
"""The mzML and MGF outputs against the black-box peers, on every input found.

usage: scripts/peer_check.py QUILLON WORK_DIR DATA_DIR... [-- QUILLON_OPTIONS...]

Each input (RAW, mzML, mzXML) is converted with --mzml --mgf into WORK_DIR; then
- xmllint validates the mzML against the indexed mzML 1.1 schema of tests/data/schema;
- OpenMS FileInfo (Debian topp) and msconvert (Debian libpwiz-tools) read it
  without an error or a warning;
- msconvert's MGF of that mzML holds every spectrum of quillon's MGF with the
  same precursor m/z (at the 5 decimals quillon prints), a charge among
  quillon's candidates where it gives one, and the same peaks inside quillon's
  m/z window at its printed precision (4 decimals of m/z, 1 of intensity).
Prints one line per input and exits 1 when any check fails.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCHEMA = ROOT / "tests" / "data" / "schema" / "mzML1.1.2_idx.xsd"
SUFFIXES = {".raw", ".mzml", ".mzxml"}
MZ_WINDOW = (0.0, 2000.0)


def mgf_entries(path):
    """{scan: (pepmass, charges, peaks)} of an MGF file."""
    entries, entry = {}, None
    for line in pathlib.Path(path).read_text().splitlines():
        if line == "BEGIN IONS":
            entry = {"charges": [], "peaks": [], "scan": None, "pepmass": None}
        elif line == "END IONS":
            earlier = entries.get(entry["scan"])
            if earlier is not None:  # one entry per charge state: the same spectrum
                entry["charges"] = earlier["charges"] + entry["charges"]
            entries[entry["scan"]] = entry
            entry = None
        elif entry is None or not line:
            continue
        elif line.startswith("TITLE="):
            m = re.search(r"scan=(\d+)", line) or re.match(r"TITLE=.*\.(\d+)\.\d+\.\d*(?: |$)", line)
            if m and entry["scan"] is None:
                entry["scan"] = int(m.group(1))
        elif line.startswith("SCANS="):
            entry["scan"] = int(line[6:])
        elif line.startswith("PEPMASS="):
            entry["pepmass"] = float(line[8:].split()[0])
        elif line.startswith("CHARGE="):
            entry["charges"] = [int(c.strip().rstrip("+")) for c in line[7:].split("and")]
        elif "=" not in line:
            mz, intensity = line.split()[:2]
            entry["peaks"].append((float(mz), float(intensity)))
    return entries


def compare_mgf(ours, theirs):
    problems = []
    for scan, mine in ours.items():
        other = theirs.get(scan)
        if other is None:
            problems.append(f"scan {scan}: not in msconvert's MGF")
            continue
        if round(other["pepmass"], 5) != round(mine["pepmass"], 5) and abs(other["pepmass"] - mine["pepmass"]) > 5.1e-6:
            problems.append(f"scan {scan}: PEPMASS {mine['pepmass']} against {other['pepmass']}")
        if other["charges"] and mine["charges"] and not set(other["charges"]) <= set(mine["charges"]):
            problems.append(f"scan {scan}: CHARGE {mine['charges']} against {other['charges']}")
        peaks = [p for p in other["peaks"] if MZ_WINDOW[0] <= p[0] <= MZ_WINDOW[1]]
        if len(peaks) != len(mine["peaks"]):
            problems.append(f"scan {scan}: {len(mine['peaks'])} peaks against {len(peaks)}")
            continue
        for (mz, i), (omz, oi) in zip(mine["peaks"], peaks):
            if abs(mz - omz) > 5.1e-5 or abs(i - oi) > 0.051 + 1e-7 * oi:
                problems.append(f"scan {scan}: peak {mz} {i} against {omz} {oi}")
                break
    return problems


def noisy(output):
    return [line for line in output.splitlines() if re.search(r"warn|error", line, re.I)]


def check(quillon, work, source, options):
    out = work / source.name
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    run = subprocess.run([quillon, str(source), "--mzml", "--mgf", "-o", str(out), *options], capture_output=True, text=True)
    if run.returncode != 0:
        return [f"quillon exit {run.returncode}: {run.stderr.strip().splitlines()[-1:]}"]
    mzml = next(out.glob("*.mzML"))
    mgf = next(out.glob("*.mgf"))
    problems = []
    lint = subprocess.run(["xmllint", "--noout", "--schema", str(SCHEMA), str(mzml)], capture_output=True, text=True)
    if lint.returncode != 0:
        problems.append("xmllint: " + lint.stderr.strip().splitlines()[0])
    info = subprocess.run(["FileInfo", "-in", str(mzml)], capture_output=True, text=True)
    if info.returncode != 0 or noisy(info.stdout + info.stderr):
        problems.append("FileInfo: " + "; ".join(noisy(info.stdout + info.stderr)[:2]) + f" (exit {info.returncode})")
    peer = out / "msconvert"
    conv = subprocess.run(["msconvert", str(mzml), "--mgf", "-o", str(peer)], capture_output=True, text=True)
    said = noisy(conv.stdout + conv.stderr)
    if conv.returncode != 0 or said:
        problems.append("msconvert: " + "; ".join(said[:2]) + f" (exit {conv.returncode})")
    else:
        theirs = next(peer.glob("*.mgf"), None)
        problems += compare_mgf(mgf_entries(mgf), mgf_entries(theirs) if theirs else {})[:3]
    return problems, len(mgf_entries(mgf))


def main():
    args = sys.argv[1:]
    options = args[args.index("--") + 1:] if "--" in args else []
    args = args[: args.index("--")] if "--" in args else args
    if len(args) < 3:
        sys.exit(__doc__)
    quillon, work, folders = args[0], pathlib.Path(args[1]), args[2:]
    inputs = sorted(p for folder in folders for p in pathlib.Path(folder).iterdir()
                    if p.is_file() and p.suffix.lower() in SUFFIXES)
    failed = 0
    for source in inputs:
        result = check(quillon, work, source, options)
        problems, spectra = result if isinstance(result, tuple) else (result, 0)
        print(f"{'ok  ' if not problems else 'FAIL'} {source} ({spectra} MGF spectra)")
        for problem in problems:
            print("     " + problem)
        failed += bool(problems)
    print(f"{len(inputs) - failed} of {len(inputs)} inputs pass")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
