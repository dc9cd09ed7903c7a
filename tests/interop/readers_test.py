#!/usr/bin/env python3
"""Reads back what gravlin writes with real PGM readers: Pillow, ImageMagick,
libvips, GraphicsMagick and ffmpeg.

Usage: readers_test.py PATH-TO-GRAVLIN

For each image (8-bit, 16-bit in both stored byte orders, odd widths, 1 x 1,
a maxval of 4095, a maxval of 100) the size, the sample width and every pixel
that a reader reports must match the samples given. A maxval other than 255
or 65535 may be kept as it is or rescaled to the reader's full range; which
reader does which is printed at the end. A reader that is not installed is
reported and skipped; with GRAVLIN_REQUIRE_READERS=1 (as in CI) a missing
reader is a failure. Exits 77 when no reader is there to run, which the test
runner reports as a skip.
"""

import os
import re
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


class Refused(Exception):
    """A reader failed, or reported something other than the image."""


def run(command):
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        raise Refused("%s failed: %s" % (command[0], done.stderr.decode(errors="replace")[:200]))
    return done.stdout


def binary_pgm(data):
    """(width, height, maxval, samples) of a P5 image whose header has no
    comments. One whitespace byte ends the header: the pixels may begin with
    bytes that look like more of it."""
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not header:
        raise Refused("wrote %r, not a plain P5 header" % data[:16])
    width, height, maxval = (int(f) for f in header.groups())
    pixels = data[header.end():]
    return width, height, maxval, list(pixels) if maxval < 256 else pairs(pixels)


def pairs(data):
    """Big-endian 16-bit values of `data`."""
    return [data[i] << 8 | data[i + 1] for i in range(0, len(data) - 1, 2)]


# Each reader returns (width, height, full, pixels): `full` is the top of the
# range its pixels are in, 255 for 8-bit and 65535 for 16-bit samples.

def with_pillow(path, maxval, scratch):
    from PIL import Image  # the system's python3-pil

    with Image.open(path) as image:
        if image.mode == "L":
            full = 255
        elif image.mode in ("I", "I;16", "I;16B"):
            full = 65535
        else:
            raise Refused("mode %s" % image.mode)
        return image.size[0], image.size[1], full, list(image.getdata())


def with_imagemagick(path, maxval, scratch):
    w, h, depth = (int(x) for x in run(["identify-im6.q16", "-format", "%w %h %z", path]).split())
    if maxval.bit_length() != depth:
        raise Refused("depth %d for maxval %d" % (depth, maxval))
    text = run(["convert-im6.q16", path, "-compress", "none", "pgm:-"]).split()
    if text[0] != b"P2":
        raise Refused("wrote %r" % text[0])
    if (int(text[1]), int(text[2])) != (w, h):
        raise Refused("identify and convert disagree on the size")
    return w, h, int(text[3]), [int(v) for v in text[4:]]


def with_vips(path, maxval, scratch):
    header = dict(line.split(": ", 1) for line in
                  run(["vipsheader", "-a", path]).decode().splitlines() if ": " in line)
    if header.get("bands") != "1":
        raise Refused("%s bands" % header.get("bands"))
    full = {"uchar": 255, "ushort": 65535}.get(header.get("format"))
    if full is None:
        raise Refused("format %s" % header.get("format"))
    csv = os.path.join(scratch, "pixels.csv")
    run(["vips", "csvsave", path, csv])
    with open(csv) as text:
        pixels = [int(v) for v in text.read().split()]
    return int(header["width"]), int(header["height"]), full, pixels


def with_graphicsmagick(path, maxval, scratch):
    w, h = (int(x) for x in run(["gm", "identify", "-format", "%w %h", path]).split())
    width, height, full, pixels = binary_pgm(run(["gm", "convert", path, "pgm:-"]))
    if (width, height) != (w, h):
        raise Refused("identify and convert disagree on the size")
    return w, h, full, pixels


def with_ffmpeg(path, maxval, scratch):
    stream = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=width,height,pix_fmt", "-of", "csv=p=0", path]).decode().strip()
    width, height, pix_fmt = stream.split(",")
    if pix_fmt == "gray":
        full, wanted = 255, "gray"
    elif pix_fmt in ("gray16be", "gray16le"):
        full, wanted = 65535, "gray16be"
    else:
        raise Refused("pixel format %s" % pix_fmt)
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", wanted, "-"])
    return int(width), int(height), full, list(raw) if full == 255 else pairs(raw)


def pillow_present():
    try:
        import PIL.Image  # noqa: F401
        return True
    except ImportError:
        return False


def commands_present(*commands):
    return lambda: all(shutil.which(c) for c in commands)


# name, what to install, whether it is here, how it reads
READERS = [
    ("Pillow", "python3-pil for %s" % sys.executable, pillow_present, with_pillow),
    ("ImageMagick", "identify-im6.q16, convert-im6.q16",
     commands_present("identify-im6.q16", "convert-im6.q16"), with_imagemagick),
    ("libvips", "vips, vipsheader", commands_present("vips", "vipsheader"), with_vips),
    ("GraphicsMagick", "gm", commands_present("gm"), with_graphicsmagick),
    ("ffmpeg", "ffmpeg, ffprobe", commands_present("ffmpeg", "ffprobe"), with_ffmpeg),
]


def judge(reading, width, height, maxval, samples):
    """(problem or None, how the reader took the maxval). Pixels must equal
    the samples, or, for a maxval other than the reader's full range, all be
    the samples rescaled to that range, rounded either way."""
    w, h, full, pixels = reading
    if (w, h) != (width, height):
        return "size %dx%d" % (w, h), None
    if full != (255 if maxval < 256 else 65535):
        return "%d-bit samples for maxval %d" % (full.bit_length(), maxval), None
    if len(pixels) != len(samples):
        return "%d pixels, expected %d" % (len(pixels), len(samples)), None
    if pixels == samples:
        return None, "kept as 0..%d" % maxval
    if maxval != full and all(abs(p - s * full / maxval) < 1 for p, s in zip(pixels, samples)):
        return None, "rescaled to 0..%d" % full
    i = next(i for i, (p, s) in enumerate(zip(pixels, samples)) if p != s)
    return "pixel %d is %d for sample %d (maxval %d)" % (i, pixels[i], samples[i], maxval), None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    gravlin = sys.argv[1]
    readers = [(name, read) for name, _, present, read in READERS if present()]
    missing = ["%s (%s)" % (name, what) for name, what, present, _ in READERS if not present()]
    for reader in missing:
        print("SKIPPED: %s is not installed" % reader)
    if missing and os.environ.get("GRAVLIN_REQUIRE_READERS") == "1":
        sys.exit("FAILED: readers are required here")
    if not readers:
        sys.exit(SKIPPED)

    failures = []
    maxval_taken = {name: [] for name, _ in readers}
    with tempfile.TemporaryDirectory() as scratch:
        for name, options, width, height, maxval, samples, stored in CASES:
            path = os.path.join(scratch, "image.pgm")
            with open(path, "wb") as out:
                made = subprocess.run([gravlin] + options + [str(width), str(height)],
                                      input=stored, stdout=out, stderr=subprocess.PIPE)
            if made.returncode != 0:
                failures.append("%s: gravlin failed: %s" % (name, made.stderr.decode()))
                continue
            for reader, read in readers:
                try:
                    problem, taken = judge(read(path, maxval, scratch), width, height, maxval,
                                           samples)
                except Refused as refusal:
                    problem, taken = str(refusal), None
                if problem:
                    failures.append("%s, %s: %s" % (reader, name, problem))
                elif maxval not in (255, 65535):
                    maxval_taken[reader].append("maxval %d %s" % (maxval, taken))
    for reader, taken in maxval_taken.items():
        print("%s: %s" % (reader, "; ".join(taken) or "no odd maxval read"))
    for failure in failures:
        print("FAILED: " + failure)
    readings = len(readers) * len(CASES)
    print("%d passed, %d failed" % (readings - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
