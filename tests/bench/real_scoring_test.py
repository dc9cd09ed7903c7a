#!/usr/bin/env python3
"""Checks how bench/real_accuracy.py decides that a candidate is exactly right
and that a command wrote the right image: the evaluation's figures are only as
good as this scoring.

Usage: real_scoring_test.py   (exits 77, a skip, without numpy)
"""

import os
import sys

SKIPPED = 77
try:
    import numpy as np
except ImportError:
    print("numpy is missing: apt-get install python3-numpy; skipped")
    sys.exit(SKIPPED)

# The source tree stays as it is: no __pycache__ beside the harness.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import real_accuracy as ra  # noqa: E402

FAILURES = []


def check(name, got, want):
    if got != want:
        FAILURES.append(f"{name}: got {got!r}, want {want!r}")


def candidate(**fields):
    base = {"width": 2, "height": 2, "bpp": 1, "littleendian": False, "headerskip": 0,
            "rowskip": 0, "signed": False, "bits": 8, "bottomfirst": False, "slices": 1,
            "confidence": 1.0, "command": "true"}
    base.update(fields)
    return base


# Signed samples as gravlin -signed writes them: (stored values, bits, sample
# bytes) -> written values.
SHIFTS = [
    ("int16 at the default maxval", [-32768, -1, 0, 32767], 16, 2, [0, 32767, 32768, 65535]),
    ("int8", [-128, -1, 0, 127], 8, 1, [0, 127, 128, 255]),
    ("12 bits stored in 16", [-2048, -1, 0, 2047], 12, 2, [0, 2047, 2048, 4095]),
    ("12 bits, a value below the range wraps", [-2049], 12, 2, [65535]),
]
for name, values, bits, size, want in SHIFTS:
    check("shift, " + name, ra.shifted(np.array(values), bits, size).tolist(), want)

# A file of a 5-byte header, then 2 x 3 big-endian 16-bit samples with one
# byte of padding a row, the last row's padding missing.
DATA = bytes([9] * 5) + bytes([0x01, 0x80, 0x80, 0x01, 0xFF]) + bytes([0x00, 0x02, 0x7F, 0xFF])
SIXTEEN = candidate(width=2, height=2, bpp=2, headerskip=5, rowskip=1, bits=16)
IMAGES = [
    ("big-endian, last padding missing", SIXTEEN, [[0x0180, 0x8001], [0x0002, 0x7FFF]]),
    ("little-endian", dict(SIXTEEN, littleendian=True), [[0x8001, 0x0180], [0x0200, 0xFF7F]]),
    ("signed", dict(SIXTEEN, signed=True), [[0x8180, 0x0001], [0x8002, 0xFFFF]]),
    ("bottom first", dict(SIXTEEN, bottomfirst=True), [[0x0002, 0x7FFF], [0x0180, 0x8001]]),
]
for name, cand, want in IMAGES:
    check("image, " + name, ra.candidate_image(cand, DATA).tolist(), want)
check("image, a row more than the file holds",
      ra.candidate_image(dict(SIXTEEN, height=3), DATA), None)

TRUTH = np.array([[0x0180, 0x8001], [0x0002, 0x7FFF]])
RIGHT = [
    ("the truth's layout", SIXTEEN, True),
    ("a byte order off", dict(SIXTEEN, littleendian=True), False),
    ("a row short", dict(SIXTEEN, height=1), False),
    ("height of one slice, times its slices", dict(SIXTEEN, height=1, slices=2), True),
    ("an invalid candidate", dict(SIXTEEN, invalid="bits 17"), False),
]
for name, cand, want in RIGHT:
    check("right, " + name, ra.exactly_right(cand, DATA, TRUTH), want)

NAMES = [("FITS", "FITS", True), ("ANALYZE 7.5", "ANALYZE", True), ("NIfTI", "NIfTI-2", True),
         ("NIfTI-1", "NIfTI-2", False), ("TIFF", "FITS", False), (None, "PGM", False), ("", "PGM", False)]
for named, truth, want in NAMES:
    check(f"format {named!r} for {truth}", ra.same_format(named, truth), want)

PGMS = [
    ("8-bit with a comment", b"P5\n# made here\n3 1\n255\n\x01\x02\x03", (3, 1, 255, [[1, 2, 3]])),
    ("16-bit big-endian", b"P5 1 2 65535\n\x01\x80\x80\x01", (1, 2, 65535, [[0x0180], [0x8001]])),
    ("a sample short", b"P5\n2 1\n255\n\x01", "1 bytes of samples for 2 x 1"),
    ("not P5", b"P2\n1 1\n255\n1", "not a P5 image"),
]
for name, data, want in PGMS:
    got = ra.read_pgm(data)
    if not isinstance(got, str):
        got = got[:3] + (got[3].tolist(),)
    check("pgm, " + name, got, want)

# Commands run through /bin/sh: exit status, size, and for a right first
# candidate the samples, turned over where bottom-first rows had padding.
PGM_2X2 = "printf 'P5\\n2 2\\n255\\n\\001\\002\\003\\004'"
FOUR = np.array([[1, 2], [3, 4]])
COMMANDS = [
    ("the image", candidate(command=PGM_2X2), FOUR, (True, None)),
    ("exit 1", candidate(command="echo 'no such file' >&2; exit 1"), None,
     (False, "exit 1: no such file")),
    ("another size", candidate(width=4, height=1, command=PGM_2X2), None,
     (False, "wrote 2 x 2, not 4 x 1")),
    ("other samples", candidate(command=PGM_2X2), FOUR[::-1], (False, "wrote other samples than the true image")),
    ("bottom first behind padding, written top first",
     candidate(command=PGM_2X2, bottomfirst=True, rowskip=1), FOUR[::-1], (True, None)),
]
for name, cand, truth, want in COMMANDS:
    check("command, " + name, ra.check_command(cand, "/", dict(os.environ), 10, truth), want)

for failure in FAILURES:
    print(failure)
print(f"{len(FAILURES)} failures" if FAILURES else "all passed")
sys.exit(1 if FAILURES else 0)
