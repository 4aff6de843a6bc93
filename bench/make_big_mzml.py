#!/usr/bin/env python3
"""Scales tests/data/small.zlib.mzML up to a large plain (non-indexed) mzML file.

The spectra of the small file are repeated with new scan numbers (native ids
"controllerType=0 controllerNumber=1 scan=N") and increasing retention times
until the output reaches the requested size. No chromatogram list is written.

usage: make_big_mzml.py OUTPUT [MEGABYTES]   (default 1024)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "tests", "data", "small.zlib.mzML")
ID = b"controllerType=0 controllerNumber=1 scan="


def templates(text):
    """Each spectrum with its index, scan numbers and time turned into fields."""
    out = []
    for spectrum in re.findall(rb"<spectrum .*?</spectrum>", text, re.S):
        spectrum = re.sub(rb'index="\d+"', b'index="%(index)d"', spectrum.replace(b"%", b"%%"), count=1)
        spectrum = re.sub(re.escape(ID) + rb"(\d+)", lambda m: ID + b"%(scan" + m.group(1) + b")d", spectrum)
        spectrum = re.sub(rb"small\.(\d+)\.(\d+)\.", b"small.%(scan\\1)d.%(scan\\2)d.", spectrum)
        time = re.search(rb'name="scan start time" value="([0-9.eE+-]+)"', spectrum)
        spectrum = spectrum.replace(time.group(0), b'name="scan start time" value="%(time).6f"')
        out.append((spectrum, float(time.group(1))))
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    target = int(sys.argv[2] if len(sys.argv) > 2 else 1024) << 20
    text = open(SOURCE, "rb").read()
    head = text[text.index(b"<mzML"):text.index(b"<spectrumList")]
    spectra = templates(text)
    per_round = len(spectra)
    span = spectra[-1][1] + 0.01  # minutes covered by one round
    rounds = max(1, target // sum(len(s) for s, _ in spectra))
    with open(sys.argv[1], "wb", buffering=1 << 22) as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n' + head)
        out.write(b'<spectrumList count="%d" defaultDataProcessingRef="pwiz_Reader_Thermo_conversion">\n' % (rounds * per_round))
        for r in range(rounds):
            fields = {b"scan%d" % n: r * per_round + n for n in range(1, per_round + 1)}
            for i, (spectrum, time) in enumerate(spectra):
                fields[b"index"] = r * per_round + i
                fields[b"time"] = time + r * span
                out.write(b"        " + spectrum % fields + b"\n")
        out.write(b"      </spectrumList>\n    </run>\n  </mzML>\n")


if __name__ == "__main__":
    main()
