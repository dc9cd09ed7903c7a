#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/."""

import os
import struct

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


def le16(v):
    return v.to_bytes(2, "little")


def le32(v):
    return v.to_bytes(4, "little")


def fits(cards, data):
    header = b"".join(c.ljust(80).encode() for c in cards + ["END"])
    return header.ljust(2880) + data


def bmp(width, height, depth, pixels, palette=bytes(b for i in range(256) for b in (i, i, i, 0))):
    offset = 54 + len(palette)
    info = (le32(40) + le32(width) + le32(height & 0xFFFFFFFF) + le16(1) + le16(depth) + le32(0)
            + le32(len(pixels)) + le32(0) * 4)
    return b"BM" + le32(offset + len(pixels)) + le32(0) + le32(offset) + info + palette + pixels


def tiff(little, width, height, bits, directory_first, extra=()):
    w16 = (lambda v: v.to_bytes(2, "little" if little else "big"))
    w32 = (lambda v: v.to_bytes(4, "little" if little else "big"))
    data = raster(width, height, bpp=bits // 8, little=little)
    entries = [(256, width), (257, height), (258, bits), (259, 1), (262, 1), (273, 0),
               (277, 1), (278, height), (279, len(data))] + list(extra)
    directory_length = 2 + 12 * len(entries) + 4
    directory_at = 8 if directory_first else 8 + len(data)
    strip = 8 + directory_length if directory_first else 8
    ifd = w16(len(entries))
    for tag, value in entries:
        ifd += w16(tag) + w16(4) + w32(1) + w32(strip if tag == 273 else value)
    ifd += w32(0)
    head = (b"II*\0" if little else b"MM\0*") + w32(directory_at)
    return head + ifd + data if directory_first else head + data + ifd


# Setup bytes (flags: 1 the last byte-3 bytes are the header beside the
# input, 2 the readers see only byte-1 x 16 bytes at the start and byte-2 x
# 16 at the end), then the input.
FORMATS = {
    "pgm": bytes(4) + b"P5\n# seed\n32 16\n255\n" + raster(32, 16),
    "pgm-sixteen-bit": bytes(4) + b"P5 24 16 4095\n" + raster(24, 16, bpp=2),
    "ppm": bytes(4) + b"P6\n2 2\n255\n" + bytes(12),
    "fits": bytes(4) + fits(["SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    3", "NAXIS1  =                   16",
                             "NAXIS2  =                    8", "NAXIS3  =                    2",
                             "BZERO   =              32768.0"], raster(16, 16, bpp=2)),
    "fits-float": bytes(4) + fits(["SIMPLE  =                    T",
                                   "BITPIX  =                  -32", "NAXIS   =                    2",
                                   "NAXIS1  =                    4", "NAXIS2  =                    4"],
                                  bytes(64)),
    "bmp": bytes(4) + bmp(30, 20, 8, raster(30, 20, padding=2)),
    "bmp-top-down": bytes(4) + bmp(32, -16, 8, raster(32, 16)),
    "bmp-colour": bytes(4) + bmp(8, 8, 24, raster(24, 8)),
    "tiff-little": bytes(4) + tiff(True, 32, 20, 16, True),
    "tiff-big-directory-last": bytes([2, 4, 16, 0]) + tiff(False, 40, 30, 8, False),
    "tiff-bottom-first": bytes(4) + tiff(True, 32, 20, 8, True, [(274, 4)]),
    "gimp-brush": bytes(4) + struct.pack(">IIIII", 34, 2, 5, 3, 1) + b"GIMP" + struct.pack(">I", 25)
    + b"round\0" + bytes(range(15)),
    "gimp-pattern": bytes(4) + struct.pack(">IIIII", 29, 1, 4, 2, 1) + b"GPAT" + b"dots\0"
    + bytes(range(8)),
    "gzip": bytes(4) + b"\x1f\x8b\x08\0\0\0\0\0\0\x03" + bytes(20),
}

if __name__ == "__main__":
    for name, data in OPTIONS.items():
        write("options", name, data)
    for name, data in CONVERSION.items():
        write("conversion", name, data)
    for name, data in PROBE.items():
        write("probe", name, data)
    for name, data in FORMATS.items():
        write("formats", name, data)
