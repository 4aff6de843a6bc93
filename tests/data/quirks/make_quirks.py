#!/usr/bin/env python3
"""Rebuilds the inputs of this folder from the real files one level up.

Each output is an edited copy of MS2 scans 3 to 6 of small.zlib.mzML or
small.zlib.mzXML, written the way some real writer writes it: declared counts
and indexes that disagree with the spectra, empty arrays, filter strings in
other places, MS3 spectra that list only their immediate precursor, a
pre-release mzML and a file holding only chromatograms. The reader tests say
what each must read as.
"""
import base64
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
SCANS = (3, 4, 5, 6)

sys.path.insert(0, os.path.join(DATA, "bad"))
from make_bad import read, replace_once as once  # noqa: E402  (the real files one level up)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- mzML

def mzml_parts():
    """Header up to the spectrum list, and the chosen spectra by scan number."""
    text = read("small.zlib.mzML")
    head = text[text.index(b"<mzML"):text.index(b"<spectrumList")]
    spectra = {}
    for s in re.findall(rb"<spectrum .*?</spectrum>", text, re.S):
        scan = int(re.search(rb'scan=(\d+)"', s).group(1))
        if scan in SCANS:
            spectra[scan] = s
    return head, spectra


def mzml(head, spectra, count=None, index="exact", version=None):
    """A whole mzML; `index` is None (plain mzML), "exact", or a function
    editing the list of (id, offset) entries of the index."""
    if version:
        head = re.sub(rb'version="[^"]*"', b'version="%s"' % version.encode(), head, count=1)
        head = head.replace(b'xmlns="http://psi.hupo.org/ms/mzml"',
                            b'xmlns="http://psi.hupo.org/schema_revision/mzML_%s"' % version.encode(), 1)
    count = len(spectra) if count is None else count
    body = (head + b'<spectrumList count="%d" defaultDataProcessingRef="pwiz_Reader_Thermo_conversion">\n        ' % count)
    starts = []
    for s in spectra:
        starts.append(len(body))
        body += s + b"\n        "
    body += b"</spectrumList>\n    </run>\n  </mzML>\n"
    declaration = b'<?xml version="1.0" encoding="utf-8"?>\n'
    if index is None:
        return declaration + body
    wrapper = declaration + b'<indexedmzML xmlns="http://psi.hupo.org/ms/mzml">\n  '
    entries = [(re.search(rb'id="([^"]*)"', s).group(1), len(wrapper) + at) for s, at in zip(spectra, starts)]
    if index != "exact":
        entries = index(entries)
    text = wrapper + body + b"  "
    index_at = len(text)
    text += b'<indexList count="2">\n    <index name="spectrum">\n'
    for ident, offset in entries:
        text += b'      <offset idRef="%s">%d</offset>\n' % (ident, offset)
    text += b'    </index>\n    <index name="chromatogram">\n    </index>\n  </indexList>\n'
    text += b"  <indexListOffset>%d</indexListOffset>\n</indexedmzML>\n" % index_at
    return text


def empty_arrays(spectrum, length, drop_zlib=False, numpress=False):
    """Both arrays emptied (encodedLength 0, <binary/>); the spectrum declares `length`."""
    spectrum = re.sub(rb'defaultArrayLength="\d+"', b'defaultArrayLength="%d"' % length, spectrum, count=1)
    spectrum = re.sub(rb'encodedLength="\d+"', b'encodedLength="0"', spectrum)
    spectrum = re.sub(rb"<binary>.*?</binary>", b"<binary/>" if not drop_zlib else b"<binary></binary>", spectrum, flags=re.S)
    zlib_cv = b'<cvParam cvRef="MS" accession="MS:1000574" name="zlib compression" value=""/>'
    if drop_zlib:
        spectrum = spectrum.replace(zlib_cv, b'<cvParam cvRef="MS" accession="MS:1000576" name="no compression" value=""/>')
    if numpress:
        spectrum = spectrum.replace(zlib_cv, b'<cvParam cvRef="MS" accession="MS:1002746" '
                                             b'name="MS-Numpress linear prediction compression followed by zlib compression" value=""/>')
    return spectrum


FILTER = re.compile(rb'\s*<cvParam cvRef="MS" accession="MS:1000512" name="filter string" value="([^"]*)"/>')


def move_filter(spectrum, where):
    """The scan's filter string moved to the spectrum's own terms or into a userParam."""
    line = FILTER.search(spectrum).group(1)
    spectrum = FILTER.sub(b"", spectrum, count=1)
    if where == "spectrum":
        return once(spectrum, b"<scanList", b'<cvParam cvRef="MS" accession="MS:1000512" name="filter string" value="%s"/>\n          <scanList' % line)
    if where == "scan userParam":
        return once(spectrum, b"<scanWindowList", b'<userParam name="filter string" value="%s" type="xsd:string"/>\n              <scanWindowList' % line)
    return once(spectrum, b"<scanList", b'<userParam name="filter string" value="%s" type="xsd:string"/>\n          <scanList' % line)


def as_ms3(spectrum, parent):
    """Level 3, no filter string, one precursor whose spectrumRef names `parent` (None: no reference)."""
    spectrum = FILTER.sub(b"", spectrum, count=1)
    spectrum = once(spectrum, b'name="ms level" value="2"', b'name="ms level" value="3"')
    reference = b"" if parent is None else b' spectrumRef="controllerType=0 controllerNumber=1 scan=%d"' % parent
    return re.sub(rb'<precursor spectrumRef="[^"]*">', b"<precursor%s>" % reference, spectrum, count=1)


def edit_array(spectrum, which, edit):
    """Applies `edit` to the values of the zlib array `which` (b"MS:1000514" m/z, b"MS:1000515" intensity)."""
    def one(match):
        block = match.group(0)
        if which not in block:
            return block
        kind = "d" if b"MS:1000523" in block else "f"
        text = re.search(rb"<binary>(.*?)</binary>", block, re.S).group(1)
        raw = zlib.decompress(base64.b64decode(text))
        values = list(struct.unpack("<%d%s" % (len(raw) // struct.calcsize(kind), kind), raw))
        packed = base64.b64encode(zlib.compress(struct.pack("<%d%s" % (len(values), kind), *edit(values))))
        block = re.sub(rb'encodedLength="\d+"', b'encodedLength="%d"' % len(packed), block, count=1)
        return block.replace(text, packed)
    return re.sub(rb"<binaryDataArray .*?</binaryDataArray>", one, spectrum, flags=re.S)


def non_finite(values, places):
    for at, value in places:
        values[at] = value
    return values


def numpress_bomb(spectrum):
    """The m/z array as Numpress linear + zlib whose stream inflates to 64 MB, for 1006 declared values."""
    bomb = base64.b64encode(zlib.compress(bytes(64 << 20), 9))
    def one(match):
        block = match.group(0)
        if b"MS:1000514" not in block:
            return block
        block = block.replace(b'<cvParam cvRef="MS" accession="MS:1000574" name="zlib compression" value=""/>',
                              b'<cvParam cvRef="MS" accession="MS:1002746" name="MS-Numpress linear prediction '
                              b'compression followed by zlib compression" value=""/>')
        block = re.sub(rb'encodedLength="\d+"', b'encodedLength="%d"' % len(bomb), block, count=1)
        return re.sub(rb"<binary>.*?</binary>", b"<binary>" + bomb + b"</binary>", block, flags=re.S)
    return re.sub(rb"<binaryDataArray .*?</binaryDataArray>", one, spectrum, flags=re.S)


def chromatograms_only():
    text = read("small.mzML")
    head = text[text.index(b"<mzML"):text.index(b"<spectrumList")]
    chromatograms = text[text.index(b"<chromatogramList"):text.index(b"</chromatogramList>") + 19]
    return b'<?xml version="1.0" encoding="utf-8"?>\n' + head + chromatograms + b"\n    </run>\n  </mzML>\n"


def mzml_files():
    head, s = mzml_parts()
    plain = [s[n] for n in SCANS]
    write("count_larger.mzML", mzml(head, plain, count=10))
    write("count_larger_plain.mzML", mzml(head, plain, count=10, index=None))
    write("count_smaller.mzML", mzml(head, plain, count=2))
    write("index_shorter.mzML", mzml(head, plain, index=lambda e: e[:-1]))
    write("index_longer.mzML", mzml(head, plain, index=lambda e: e + [(b"controllerType=0 controllerNumber=1 scan=7", e[-1][1] + 40)]))
    write("empty_arrays.mzML", mzml(head, [empty_arrays(s[3], 0), empty_arrays(s[4], 0, drop_zlib=True),
                                           empty_arrays(s[5], 837, numpress=True), s[6]]))
    decoy = once(s[6], b"<scanWindowList", b'<userParam name="filter string" value="ITMS + c ESI d Full ms2 999.99@cid35.00 [100.00-200.00]"/>\n              <scanWindowList')
    write("filter_places.mzML", mzml(head, [move_filter(s[3], "spectrum"), move_filter(s[4], "scan userParam"),
                                            move_filter(s[5], "spectrum userParam"), decoy]))
    write("ms3_one_precursor.mzML", mzml(head, [s[3], as_ms3(s[4], 3), as_ms3(s[5], None), as_ms3(s[6], 99)]))
    write("index_other_ids.mzML", mzml(head, plain, index=lambda e: [(re.sub(rb"scan=(\d+)", lambda m: b"scan=%d" % (int(m.group(1)) + 10), i), o) for i, o in e]))
    nan, inf = float("nan"), float("inf")
    spoiled = edit_array(edit_array(s[3], b"MS:1000515", lambda v: non_finite(v, [(0, nan), (5, inf)])),
                         b"MS:1000514", lambda v: non_finite(v, [(7, -inf)]))
    write("non_finite.mzML", mzml(head, [spoiled, s[4], s[5], s[6]]))
    write("numpress_bomb.mzML", mzml(head, [s[3], numpress_bomb(s[4]), s[5], s[6]]))
    write("pre_release.mzML", mzml(head, plain, index=None, version="0.99.1"))
    write("chromatograms_only.mzML", chromatograms_only())


# ---------------------------------------------------------------- mzXML

def mzxml(scans, count=None, index="exact"):
    text = read("small.zlib.mzXML")
    head = text[:text.index(b"<scan ")]
    found = {int(re.search(rb'num="(\d+)"', s).group(1)): s for s in re.findall(rb"<scan num=.*?</scan>", text, re.S)}
    chosen = [found[n] if isinstance(n, int) else n for n in scans]
    if count is not None:
        head = re.sub(rb'scanCount="\d+"', b'scanCount="%d"' % count, head, count=1)
    else:
        head = re.sub(rb'scanCount="\d+"', b'scanCount="%d"' % len(chosen), head, count=1)
    body = head
    entries = []
    for s in chosen:
        entries.append((re.search(rb'num="(\d+)"', s).group(1), len(body)))
        body += s + b"\n    "
    body += b"</msRun>\n  "
    if index != "exact":
        entries = index(entries)
    index_at = len(body)
    body += b'<index name="scan">\n'
    for num, offset in entries:
        body += b'    <offset id="%s">%d</offset>\n' % (num, offset)
    body += b"  </index>\n  <indexOffset>%d</indexOffset>\n</mzXML>\n" % index_at
    return body


def mzxml_scan(num):
    text = read("small.zlib.mzXML")
    return re.search(rb'<scan num="%d".*?</scan>' % num, text, re.S).group(0)


def mzxml_files():
    write("scan_count_larger.mzXML", mzxml(SCANS, count=10))
    write("index_shorter.mzXML", mzxml(SCANS, index=lambda e: e[:-1]))
    write("index_other_ids.mzXML", mzxml(SCANS, index=lambda e: [(b"%d" % (int(n) + 10), o) for n, o in e]))
    empty = re.sub(rb"(<peaks[^>]*>).*?</peaks>", rb"\1</peaks>", mzxml_scan(4), flags=re.S)
    no_peaks = re.sub(rb'peaksCount="\d+"', b'peaksCount="0"', re.sub(rb"(<peaks[^>]*)>.*?</peaks>", rb"\1/>", mzxml_scan(3), flags=re.S))
    write("empty_peaks.mzXML", mzxml([no_peaks, empty, 5, 6]))
    ms3 = once(mzxml_scan(4), b'msLevel="2"', b'msLevel="3"')
    ms3 = re.sub(rb'precursorScanNum="\d+"', b'precursorScanNum="3"', ms3, count=1)
    orphan = once(mzxml_scan(5), b'msLevel="2"', b'msLevel="3"')
    orphan = re.sub(rb' precursorScanNum="\d+"', b"", orphan, count=1)
    write("ms3_one_precursor.mzXML", mzxml([3, ms3, orphan, 6]))


if __name__ == "__main__":
    mzml_files()
    mzxml_files()
