#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def argv(*args):
    return b"\0".join(a.encode() for a in args)


OPTIONS = {
    "dimensions": argv("640", "480"),
    "dimensions-and-file": argv("-bpp", "2", "-littleendian", "640", "480", "scan.raw"),
    "square": argv("scan.raw"),
    "every-option": argv("-headerskip=512", "--rowskip", "0.5", "-bpp", "2", "-maxval",
                         "4095", "-littleendian", "10", "10"),
    "bottom-first-names": argv("-bt", "-tb", "-topbottom", "-bottomfirst", "3", "2"),
    "prefixes": argv("-head", "3", "-r", "1.5", "--", "-file"),
    "ambiguous": argv("-b", "2", "2"),
    "negative": argv("2", "-3"),
    "bad-values": argv("-bpp", "2x", "-rowskip", "nan", "-maxval", "-1"),
    "checks": argv("-maxval", "256", "-rowskip", "2", "-bottomfirst"),
    "library-options": argv("-quiet", "-version"),
    "too-many": argv("1", "2", "3", "4"),
    "large-dimension": argv("99999999999", "12px"),
    "signed": argv("-signed", "-bpp", "2", "-maxval", "4095", "-s", "2", "2"),
}

# Settings bytes (flags, width, height, headerskip, maxval, rowskip), then data.
# Flags: 1 two-byte samples, 2 little-endian, 4 bottom-first, 8 deduced size,
# 16 maxval given, 32 signed.
CONVERSION = {
    "one-byte": bytes([0, 3, 1, 0, 0, 0]) + bytes(range(12)),
    "short": bytes([0, 3, 2, 0, 0, 0]) + b"abcdefghij",
    "two-byte-big": bytes([1, 1, 1, 0, 0, 0]) + b"\xff\x80\x01\x80",
    "two-byte-little": bytes([3, 1, 1, 0, 0, 0]) + b"\x80\x01",
    "header": bytes([0, 1, 1, 5, 0, 0]) + b"xxxxxab",
    "padding-half": bytes([0, 3, 1, 0, 0, 1]) + b"abcdefghi",
    "padding-3.3": bytes([0, 1, 3, 0, 0, 8]) + bytes(range(40)),
    "bottom-first": bytes([4, 2, 2, 0, 0, 0]) + b"\x01\x02\x03\x04\x05\x06",
    "square": bytes([8, 0, 0, 0, 0, 0]) + bytes(range(64)),
    "square-two-byte": bytes([9, 0, 0, 1, 0, 0]) + bytes(range(33)),
    "not-square": bytes([8, 0, 0, 0, 0, 0]) + bytes(range(65)),
    "sample-too-large": bytes([17, 1, 2, 0, 3, 0]) + b"\x00\x01\x01\x2c",
    "maxval-above-samples": bytes([16, 2, 2, 0, 2, 0]) + b"\xc8\xc9\xca\xcb",
    "signed-one-byte": bytes([32, 3, 0, 0, 0, 0]) + b"\x00\x7f\x80\xff",
    "signed-two-byte-little": bytes([35, 2, 2, 0, 0, 0]) + b"\x00\x80\xff\x7f\x01\x00\xff\xff",
    "signed-twelve-bit": bytes([49, 4, 0, 0, 6, 0]) + b"\xf8\x00\xff\xff\x00\x00\x07\xff\xf7\xff",
    "signed-does-not-fit": bytes([49, 1, 0, 0, 3, 0]) + b"\xff\x80\x00\x80",
}



def raster(width, height, bpp=1, little=False, header=b"", padding=0):
    """A smooth image: rows of a gradient that shifts down the rows."""
    out = bytearray(header)
    for y in range(height):
        for x in range(width):
            value = (x * 7 + y * 5 + (x * y) // 9) % 1024
            if bpp == 1:
                out.append(value & 255)
            else:
                out += value.to_bytes(2, "little" if little else "big")
        out += bytes(padding)
    return bytes(out)


# Fact bytes (flags: 0-2 bpp known, 4 width known, 8 little-endian known,
# 16 width given in byte 1, 32 row skip in byte 2, 64 header in byte 3), then
# the input.
PROBE = {
    "eight-bit": bytes([0, 0, 0, 2]) + raster(64, 48),
    "eight-bit-header-padding": bytes([0, 0, 0, 2]) + raster(40, 40, header=b"H" * 300, padding=3),
    "sixteen-bit-little": bytes([0, 0, 0, 2]) + raster(48, 40, bpp=2, little=True, padding=5),
    "known-facts": bytes([2 | 16 | 32, 47, 3, 0]) + raster(48, 40, bpp=2, padding=3),
    "noise": bytes([0, 0, 0, 3]) + bytes((i * 2654435761 >> 13) & 255 for i in range(6000)),
}

if __name__ == "__main__":
    for name, data in OPTIONS.items():
        write("options", name, data)
    for name, data in CONVERSION.items():
        write("conversion", name, data)
    for name, data in PROBE.items():
        write("probe", name, data)
