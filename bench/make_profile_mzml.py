#!/usr/bin/env python3
"""Writes a large plain mzML of profile MS1 scans taken from a real acquisition.

The source is tests/data/small.mzML: the 14 FT profile MS1 scans (19,000 to
33,000 points each) of a 2005 LTQ-FT run (see tests/data/README.md). They are
repeated with new scan numbers and increasing retention times until the output
reaches the requested size; their MS2 scans are left out. With --peaks N every
written spectrum holds N points instead: consecutive source scans are merged
together in one m/z range, so the profile shapes stay real while the spectra
grow to any size. With --peaks N,M,... the spectra take those sizes in turn.

Arrays are written as the source stores them: 64-bit floats, zlib-compressed.

usage: make_profile_mzml.py OUTPUT [MEGABYTES] [--peaks N[,M...]]   (default 190)
"""
import argparse
import base64
import math
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "tests", "data", "small.mzML")
ID = "controllerType=0 controllerNumber=1 scan="


def decode(binary):
    raw = zlib.decompress(base64.b64decode(binary))
    return list(struct.unpack("<%dd" % (len(raw) // 8), raw))


def profile_scans(text):
    """(m/z list, intensity list) of every profile MS1 spectrum of the source."""
    scans = []
    for spectrum in re.findall(r"<spectrum .*?</spectrum>", text, re.S):
        if 'name="ms level" value="1"' not in spectrum or "profile spectrum" not in spectrum:
            continue
        arrays = re.findall(r"<binaryDataArray .*?<binary>(.*?)</binary>", spectrum, re.S)
        mz, intensity = decode(arrays[0]), decode(arrays[1])
        if "m/z array" not in spectrum.split("<binaryDataArray ")[1]:
            mz, intensity = intensity, mz
        scans.append((mz, intensity))
    return scans


def grown(scans, first, peaks):
    """`peaks` points of the source scans from `first` on, merged in m/z order; a
    scan taken again is shifted by a few ppm so no m/z repeats."""
    points, i = [], first
    while len(points) < peaks:
        src_mz, src_int = scans[i % len(scans)]
        take = min(len(src_mz), peaks - len(points))
        factor = 1.0 + 3e-6 * ((i - first) // len(scans))
        points.extend(zip((m * factor for m in src_mz[:take]), src_int[:take]))
        i += 1
    points.sort()
    return [m for m, _ in points], [v for _, v in points]


def array(values, accession, name, length):
    data = base64.b64encode(zlib.compress(struct.pack("<%dd" % len(values), *values))).decode()
    return ('<binaryDataArray encodedLength="%d"><cvParam cvRef="MS" accession="MS:1000523" name="64-bit float"/>'
            '<cvParam cvRef="MS" accession="MS:1000574" name="zlib compression"/>'
            '<cvParam cvRef="MS" accession="%s" name="%s"/><binary>%s</binary></binaryDataArray>'
            % (len(data), accession, name, data))


def spectrum(index, scan, time, mz, intensity):
    top = max(range(len(intensity)), key=intensity.__getitem__) if intensity else 0
    filter_line = "FTMS + p ESI Full ms [200.00-2000.00]"  # the source's scan window
    return (
        '<spectrum index="%d" id="%s%d" defaultArrayLength="%d">'
        '<cvParam cvRef="MS" accession="MS:1000511" name="ms level" value="1"/>'
        '<cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum"/>'
        '<cvParam cvRef="MS" accession="MS:1000130" name="positive scan"/>'
        '<cvParam cvRef="MS" accession="MS:1000128" name="profile spectrum"/>'
        '<cvParam cvRef="MS" accession="MS:1000504" name="base peak m/z" value="%r" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>'
        '<cvParam cvRef="MS" accession="MS:1000505" name="base peak intensity" value="%r" unitCvRef="MS" unitAccession="MS:1000131" unitName="number of detector counts"/>'
        '<cvParam cvRef="MS" accession="MS:1000285" name="total ion current" value="%r"/>'
        '<scanList count="1"><cvParam cvRef="MS" accession="MS:1000795" name="no combination"/><scan>'
        '<cvParam cvRef="MS" accession="MS:1000016" name="scan start time" value="%.6f" unitCvRef="UO" unitAccession="UO:0000031" unitName="minute"/>'
        '<cvParam cvRef="MS" accession="MS:1000512" name="filter string" value="%s"/>'
        '<scanWindowList count="1"><scanWindow>'
        '<cvParam cvRef="MS" accession="MS:1000501" name="scan window lower limit" value="200.0" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>'
        '<cvParam cvRef="MS" accession="MS:1000500" name="scan window upper limit" value="2000.0" unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z"/>'
        '</scanWindow></scanWindowList></scan></scanList><binaryDataArrayList count="2">%s%s</binaryDataArrayList></spectrum>\n'
        % (index, ID, scan, len(mz), mz[top] if mz else 0.0, intensity[top] if mz else 0.0, sum(intensity), time,
           filter_line, array(mz, "MS:1000514", "m/z array", len(mz)),
           array(intensity, "MS:1000515", "intensity array", len(mz))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output")
    parser.add_argument("megabytes", nargs="?", type=int, default=190)
    parser.add_argument("--peaks", help="points in every spectrum, or a comma-separated list taken in turn")
    args = parser.parse_args()
    target = args.megabytes << 20
    scans = profile_scans(open(SOURCE, encoding="utf-8").read())
    if args.peaks is not None:
        sizes = [int(n) for n in args.peaks.split(",")]
        # as many templates as it takes for every source scan to meet every size
        templates = len(scans) * len(sizes) // math.gcd(len(scans), len(sizes))
        scans = [grown(scans, i % len(scans), sizes[i % len(sizes)]) for i in range(templates)]
    written = [spectrum(i, i + 1, 0.0, mz, it) for i, (mz, it) in enumerate(scans)]
    per_scan = sum(len(s) for s in written) / len(written)
    count = max(1, int(target // per_scan))
    with open(args.output, "w", encoding="utf-8", buffering=1 << 22) as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n'
                  '<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1.0">\n'
                  '<cvList count="2"><cv id="MS" fullName="Proteomics Standards Initiative Mass Spectrometry Ontology" '
                  'URI="https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo"/>'
                  '<cv id="UO" fullName="Unit Ontology" URI="https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo"/></cvList>\n'
                  '<fileDescription><fileContent><cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum"/>'
                  '<cvParam cvRef="MS" accession="MS:1000128" name="profile spectrum"/></fileContent></fileDescription>\n'
                  '<softwareList count="1"><software id="generator" version="1"><cvParam cvRef="MS" accession="MS:1000799" name="custom unreleased software tool" value="make_profile_mzml.py"/></software></softwareList>\n'
                  '<instrumentConfigurationList count="1"><instrumentConfiguration id="IC1">'
                  '<cvParam cvRef="MS" accession="MS:1000448" name="LTQ FT"/></instrumentConfiguration></instrumentConfigurationList>\n'
                  '<dataProcessingList count="1"><dataProcessing id="generated"><processingMethod order="1" softwareRef="generator">'
                  '<cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML"/></processingMethod></dataProcessing></dataProcessingList>\n'
                  '<run id="profile" defaultInstrumentConfigurationRef="IC1">\n'
                  '<spectrumList count="%d" defaultDataProcessingRef="generated">\n' % count)
        for n in range(count):
            text = written[n % len(written)]
            text = text.replace('index="%d" id="%s%d"' % (n % len(written), ID, n % len(written) + 1),
                                'index="%d" id="%s%d"' % (n, ID, n + 1), 1)
            text = text.replace('name="scan start time" value="0.000000"', 'name="scan start time" value="%.6f"' % (n * 0.01), 1)
            out.write(text)
        out.write("</spectrumList>\n</run>\n</mzML>\n")


if __name__ == "__main__":
    main()
