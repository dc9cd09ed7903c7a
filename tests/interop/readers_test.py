#!/usr/bin/env python3
"""Reads back what gravlin writes with real PGM readers: Pillow and ImageMagick.

Usage: readers_test.py PATH-TO-GRAVLIN

For each image (8-bit, 16-bit in both stored byte orders, odd widths, 1 x 1,
a maxval of 4095, a maxval of 100) the size, the depth and every pixel that a
reader reports must match the samples given, allowing for the readers'
documented rescaling of a maxval other than 255 or 65535 to their full range.
A reader that is not installed is reported and skipped; with
GRAVLIN_REQUIRE_READERS=1 (as in CI) a missing reader is a failure. Exits 77
when no reader is there to run, which the test runner reports as a skip.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def big_endian(samples):
    return b"".join(bytes([s >> 8, s & 0xFF]) for s in samples)


def little_endian(samples):
    return b"".join(bytes([s & 0xFF, s >> 8]) for s in samples)


def pattern(n, top):
    return [(i * 7919 + i // 3) % (top + 1) for i in range(n)]


# name, options, width, height, output maxval, samples (top row first), stored bytes
EIGHT = [0, 255, 13, 10, 128, 1, 254, 127, 200, 7, 99, 64, 32, 16, 8]
SIXTEEN = [0x0180, 0x8001, 0xFFFF, 0x0000, 0x1234, 0x00FF]
LITTLE = pattern(7, 65535)
WIDE8 = pattern(257 * 3, 255)
WIDE16 = pattern(129 * 5, 65535)
TWELVE = pattern(11 * 4, 4095)
CASES = [
    ("8-bit, odd width", [], 5, 3, 255, EIGHT, bytes(EIGHT)),
    ("8-bit, 257 wide", [], 257, 3, 255, WIDE8, bytes(WIDE8)),
    ("16-bit big-endian", ["-bpp", "2"], 3, 2, 65535, SIXTEEN, big_endian(SIXTEEN)),
    ("16-bit little-endian, odd width", ["-bpp", "2", "-littleendian"], 7, 1, 65535, LITTLE,
     little_endian(LITTLE)),
    ("16-bit, 129 wide", ["-bpp", "2"], 129, 5, 65535, WIDE16, big_endian(WIDE16)),
    ("1 x 1", [], 1, 1, 255, [77], bytes([77])),
    ("16-bit, maxval 4095", ["-bpp", "2", "-maxval", "4095"], 11, 4, 4095, TWELVE,
     big_endian(TWELVE)),
    ("8-bit, maxval 100", ["-maxval", "100"], 4, 1, 100, [0, 1, 50, 100], bytes([0, 1, 50, 100])),
    ("bottom-first", ["-bottomfirst"], 2, 2, 255, [3, 4, 1, 2], bytes([1, 2, 3, 4])),
]


def close_to(reported, sample, maxval, full):
    """A reader's value for `sample`: exact at its own full range, else
    rescaled from maxval to `full`, rounded either way."""
    if maxval == full:
        return reported == sample
    return abs(reported - sample * full / maxval) < 1


def check_pixels(reader, name, reported, samples, maxval, full):
    if len(reported) != len(samples):
        return ["%s, %s: %d pixels, expected %d" % (reader, name, len(reported), len(samples))]
    for i, (got, sample) in enumerate(zip(reported, samples)):
        if not close_to(got, sample, maxval, full):
            return ["%s, %s: pixel %d is %d for sample %d (maxval %d)" %
                    (reader, name, i, got, sample, maxval)]
    return []


def with_pillow(path, name, width, height, maxval, samples):
    from PIL import Image  # the system's python3-pil

    with Image.open(path) as image:
        if image.size != (width, height):
            return ["Pillow, %s: size %s" % (name, image.size)]
        wanted = "L" if maxval < 256 else ("I", "I;16", "I;16B")
        if image.mode not in wanted:
            return ["Pillow, %s: mode %s for maxval %d" % (name, image.mode, maxval)]
        return check_pixels("Pillow", name, list(image.getdata()), samples, maxval,
                            255 if maxval < 256 else 65535)


def with_imagemagick(path, name, width, height, maxval, samples):
    identify = subprocess.run(["identify-im6.q16", "-format", "%w %h %z", path],
                              capture_output=True, text=True, check=True).stdout.split()
    w, h, depth = (int(x) for x in identify)
    if (w, h) != (width, height):
        return ["ImageMagick, %s: size %dx%d" % (name, w, h)]
    if maxval.bit_length() != depth:
        return ["ImageMagick, %s: depth %d for maxval %d" % (name, depth, maxval)]
    text = subprocess.run(["convert-im6.q16", path, "-compress", "none", "pgm:-"],
                          capture_output=True, check=True).stdout.split()
    if text[0] != b"P2":
        return ["ImageMagick, %s: wrote %r" % (name, text[0])]
    full = int(text[3])
    return check_pixels("ImageMagick", name, [int(v) for v in text[4:]], samples, maxval, full)


def pillow_present():
    try:
        import PIL.Image  # noqa: F401
        return True
    except ImportError:
        return False


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    gravlin = sys.argv[1]
    readers = []
    missing = []
    if pillow_present():
        readers.append(("Pillow", with_pillow))
    else:
        missing.append("Pillow (python3-pil for %s)" % sys.executable)
    if shutil.which("identify-im6.q16") and shutil.which("convert-im6.q16"):
        readers.append(("ImageMagick", with_imagemagick))
    else:
        missing.append("ImageMagick (identify-im6.q16, convert-im6.q16)")
    for reader in missing:
        print("SKIPPED: %s is not installed" % reader)
    if missing and os.environ.get("GRAVLIN_REQUIRE_READERS") == "1":
        sys.exit("FAILED: readers are required here")
    if not readers:
        sys.exit(SKIPPED)

    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, options, width, height, maxval, samples, stored in CASES:
            path = os.path.join(scratch, "image.pgm")
            with open(path, "wb") as out:
                run = subprocess.run([gravlin] + options + [str(width), str(height)],
                                     input=stored, stdout=out, stderr=subprocess.PIPE)
            if run.returncode != 0:
                failures.append("%s: gravlin failed: %s" % (name, run.stderr.decode()))
                continue
            for _, read in readers:
                failures += read(path, name, width, height, maxval, samples)
    for failure in failures:
        print("FAILED: " + failure)
    readers_run = len(readers) * len(CASES)
    print("%d passed, %d failed" % (readers_run - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
