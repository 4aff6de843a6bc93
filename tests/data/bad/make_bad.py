#!/usr/bin/env python3
"""Rebuilds the malformed inputs of this folder from the real files one level up.

Each output is a small cut or corrupted copy; the error-path tests expect every
one of them to give a reader error (bad_index.mzML must still read correctly).
"""
import base64
import os
import re
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)


def read(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def replace_once(data, old, new):
    assert data.count(old) >= 1, old
    return data.replace(old, new, 1)


def mini_mzml(source, scans):
    """The header of `source` plus the spectra with the given scan numbers, not indexed."""
    text = read(source)
    start = text.index(b"<mzML")
    head = text[start:text.index(b"<spectrumList")]
    spectra = re.findall(rb"<spectrum .*?</spectrum>", text, re.S)
    keep = [s for s in spectra if int(re.search(rb'scan=(\d+)"', s).group(1)) in scans]
    body = b"\n        ".join(keep)
    return (b'<?xml version="1.0" encoding="utf-8"?>\n' + head +
            b'<spectrumList count="%d" defaultDataProcessingRef="pwiz_Reader_Thermo_conversion">\n        ' % len(keep) +
            body + b"\n      </spectrumList>\n    </run>\n  </mzML>\n")


def mini_mzxml(scans):
    text = read("small.zlib.mzXML")
    head = text[:text.index(b"<scan ")]
    found = re.findall(rb"<scan num=.*?</scan>", text, re.S)
    keep = [s for s in found if int(re.search(rb'num="(\d+)"', s).group(1)) in scans]
    return head + b"\n    ".join(keep) + b"\n  </msRun>\n</mzXML>\n"


def corrupt_zlib(data, marker, tag=b"<binary>"):
    """Flips bytes inside the first encoded array after `marker`, keeping valid base64."""
    at = data.index(marker)
    begin = data.index(b">", data.index(tag, at)) + 1
    end = data.index(b"<", begin)
    raw = bytearray(base64.b64decode(data[begin:end]))
    for i in range(10, min(len(raw), 60)):
        raw[i] ^= 0x5A
    return data[:begin] + base64.b64encode(bytes(raw)) + data[end:]


def cut_numpress(data, marker):
    """Cuts the Numpress bytes of the first array after `marker` short, then re-deflates them."""
    at = data.index(marker)
    begin = data.index(b">", data.index(b"<binary>", at)) + 1
    end = data.index(b"<", begin)
    packed = zlib.decompress(base64.b64decode(data[begin:end]))
    return data[:begin] + base64.b64encode(zlib.compress(packed[: len(packed) // 2 + 3])) + data[end:]


def numpress_mini(mzml):
    """mini.zlib.mzML with m/z as Numpress linear and intensities as Numpress pic
    (plain in scan 3, followed by zlib in scan 4), encoded by libmsnumpress."""
    import ctypes
    import struct
    lib = ctypes.CDLL("libmsnumpress.so")
    linear = lib._ZN2ms8numpress10MSNumpress12encodeLinearEPKdmPhd
    linear.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, ctypes.c_char_p, ctypes.c_double]
    linear.restype = ctypes.c_size_t
    fixed = lib._ZN2ms8numpress10MSNumpress23optimalLinearFixedPointEPKdm
    fixed.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t]
    fixed.restype = ctypes.c_double
    pic = lib._ZN2ms8numpress10MSNumpress9encodePicEPKdmPh
    pic.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, ctypes.c_char_p]
    pic.restype = ctypes.c_size_t
    zlib_cv = b'<cvParam cvRef="MS" accession="MS:1000574" name="zlib compression" value=""/>'

    def convert(match, scan):
        block = match.group(0)
        raw = zlib.decompress(base64.b64decode(re.search(rb"<binary>(.*?)</binary>", block, re.S).group(1)))
        kind = "f" if b"MS:1000521" in block else "d"
        values = struct.unpack("<%d%s" % (len(raw) // struct.calcsize(kind), kind), raw)
        array = (ctypes.c_double * len(values))(*values)
        out = ctypes.create_string_buffer(len(values) * 10 + 16)
        if b"MS:1000514" in block:
            size = linear(array, len(values), out, fixed(array, len(values)))
            cv, packed = b'<cvParam cvRef="MS" accession="MS:1002312" name="MS-Numpress linear prediction compression" value=""/>', out.raw[:size]
        elif scan == 3:
            size = pic(array, len(values), out)
            cv, packed = b'<cvParam cvRef="MS" accession="MS:1002313" name="MS-Numpress positive integer compression" value=""/>', out.raw[:size]
        else:
            size = pic(array, len(values), out)
            cv, packed = (b'<cvParam cvRef="MS" accession="MS:1002747" name="MS-Numpress positive integer compression followed by zlib compression" value=""/>',
                          zlib.compress(out.raw[:size]))
        text = base64.b64encode(packed)
        block = block.replace(zlib_cv, cv)
        block = re.sub(rb'encodedLength="\d+"', b'encodedLength="%d"' % len(text), block, count=1)
        return re.sub(rb"<binary>.*?</binary>", b"<binary>" + text + b"</binary>", block, flags=re.S)

    def spectrum(match):
        scan = int(re.search(rb'scan=(\d+)"', match.group(0)).group(1))
        return re.sub(rb"<binaryDataArray .*?</binaryDataArray>", lambda m: convert(m, scan), match.group(0), flags=re.S)

    return re.sub(rb"<spectrum .*?</spectrum>", spectrum, mzml, flags=re.S)


def main():
    tiny = read("tiny.pwiz.1.1.mzML")
    mzml = mini_mzml("small.zlib.mzML", {3, 4})
    numpress = mini_mzml("small.numpress.mzML", {3, 4})
    mzxml = mini_mzxml({3, 4})
    write("mini.zlib.mzML", mzml)
    write("mini.zlib.mzXML", mzxml)
    write("mini.numpress.mzML", numpress_mini(mzml))

    write("empty.mzML", b"")
    write("not_xml.mzML", b"\x00\x01binary junk, not XML at all\n" * 20)
    write("wrong_root.mzML", b'<?xml version="1.0"?>\n<mzData version="1.05"><spectrumList count="0"/></mzData>\n')
    write("truncated.mzML", tiny[: len(tiny) * 2 // 3])
    write("truncated.mzXML", mzxml[: len(mzxml) // 2])
    write("bad_base64.mzML", replace_once(tiny, b"<binary>AAAAAAAAAAAAAAAA", b"<binary>AAAA*AAAAAAAAAAA"))
    write("bad_zlib.mzML", corrupt_zlib(mzml, b'scan=3"'))
    write("length_mismatch.mzML", replace_once(tiny, b'id="scan=19" defaultArrayLength="15"', b'id="scan=19" defaultArrayLength="16"'))
    first_array = re.search(rb'(<spectrum index="0".*?)(<binaryDataArray encodedLength="160".*?</binaryDataArray>\s*)(<binaryDataArray )', tiny, re.S)
    second = re.search(rb'<binaryDataArray encodedLength="160"[^>]*>.*?</binaryDataArray>', tiny[first_array.end(2):], re.S)
    cut = first_array.end(2) + second.start()
    write("missing_intensity.mzML", tiny[:cut] + tiny[cut + len(second.group(0)):])
    write("unknown_type.mzML", replace_once(tiny, b'<cvParam cvRef="MS" accession="MS:1000523" name="64-bit float" value=""/>', b""))
    write("unclosed_spectrum.mzML", replace_once(mzml, b"</spectrum>", b""))
    write("malformed_xml.mzML", replace_once(mzml, b'name="ms level" value="2"/>', b'name="ms level" value="2">'))
    write("bad_numpress.mzML", cut_numpress(numpress, b'scan=3"'))
    write("bad_length_attribute.mzML", replace_once(mzml, b'defaultArrayLength="485"', b'defaultArrayLength="many"'))
    write("bad_peaks_count.mzXML", replace_once(mzxml, b'peaksCount="485"', b'peaksCount="484"'))
    write("bad_zlib.mzXML", corrupt_zlib(mzxml, b'num="3"', b"<peaks"))
    write("bad_precision.mzXML", replace_once(mzxml, b'precision="64"', b'precision="16"'))
    peaks = re.search(rb"<peaks .*?</peaks>", mzxml, re.S)
    write("missing_peaks.mzXML", mzxml[: peaks.start()] + mzxml[peaks.end():])
    write("huge_length.mzML", replace_once(mzml, b'defaultArrayLength="485"', b'defaultArrayLength="900000000"'))
    write("huge_length_plain.mzML", replace_once(tiny, b'id="scan=19" defaultArrayLength="15"', b'id="scan=19" defaultArrayLength="900000000"'))
    write("huge_peaks_count.mzXML", replace_once(mzxml, b'peaksCount="485"', b'peaksCount="900000000"'))
    # An index list offset pointing into a spectrum: the index is not used.
    write("bad_index_offset.mzML", re.sub(rb"<indexListOffset>\d+", b"<indexListOffset>7000", tiny))
    # An index whose offsets are all wrong: the reader must find the spectra itself.
    write("bad_index.mzML", re.sub(rb"(<offset idRef=\"[^\"]*\">)(\d+)", lambda m: m.group(1) + str(int(m.group(2)) + 7).encode(), tiny))


if __name__ == "__main__":
    main()
