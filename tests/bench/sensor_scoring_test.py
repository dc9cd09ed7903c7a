#!/usr/bin/env python3
"""Checks how bench/sensor_accuracy.py scores a candidate on a volume, a
header of zeros before black rows, the trailing bytes and a colour filter:
the evaluation's figures are only as good as this scoring.

Usage: sensor_scoring_test.py   (exits 77, a skip, without numpy)
"""

import os
import sys

SKIPPED = 77
try:
    import numpy  # noqa: F401
except ImportError:
    print("numpy is missing: apt-get install python3-numpy; skipped")
    sys.exit(SKIPPED)

# The source tree stays as it is: no __pycache__ beside the harness.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import sensor_accuracy as sa  # noqa: E402

FAILURES = []


def check(name, got, want):
    if got != want:
        FAILURES.append(f"{name}: got {got!r}, want {want!r}")


def layout(**fields):
    base = {"width": 2, "height": 1, "slices": 1, "bpp": 1, "littleendian": False,
            "headerskip": 0, "rowskip": 0, "trailing": 0, "size": 0}
    base.update(fields)
    return base


def candidate(**fields):
    base = dict(layout(), signed=False, bits=8, bottomfirst=False, confidence=1.0, command="true")
    base.update(fields)
    return base


# A volume of two slices of 2 x 1 big-endian 16-bit samples behind a 3-byte
# header, one byte of padding a row: the truth is the whole stack.
VOLUME = layout(bpp=2, headerskip=3, rowskip=1, slices=2)
DATA = bytes([7, 7, 7]) + bytes([0x01, 0x80, 0x80, 0x01, 0]) + bytes([0x00, 0x02, 0x7F, 0xFF, 0])
check("volume truth", sa.true_image(VOLUME, DATA).tolist(), [[0x0180, 0x8001], [0x0002, 0x7FFF]])
TRUTH = sa.true_image(VOLUME, DATA)
STACK = candidate(bpp=2, headerskip=3, rowskip=1, height=2)
RIGHT = [
    ("the stack's rows as one image", STACK, True),
    ("one slice's rows, times two slices", dict(STACK, height=1, slices=2), True),
    ("one slice alone", dict(STACK, height=1), False),
    ("signed: the sign is not scored", dict(STACK, signed=True, bits=16), True),
    ("bottom first", dict(STACK, bottomfirst=True), False),
    ("invalid", dict(STACK, invalid="bpp 3"), False),
]
for name, cand, want in RIGHT:
    check("right, " + name, sa.right(cand, DATA, TRUTH), want)

# 4-byte rows behind a 10-byte header of zeros whose first 2 rows are black.
BLACK = layout(width=4, height=5, headerskip=10, black_rows=2)
BLACK_ROWS = [
    ("one black row taken for header", candidate(width=4, height=4, headerskip=14), True),
    ("both black rows", candidate(width=4, height=3, headerskip=18), True),
    ("a row more than is black", candidate(width=4, height=2, headerskip=22), False),
    ("a header off by a byte", candidate(width=4, height=4, headerskip=15), False),
    ("the rows left as they were", candidate(width=4, height=5, headerskip=14), False),
]
for name, cand, want in BLACK_ROWS:
    check("black rows, " + name, sa.black_rows_for_header(cand, BLACK), want)

# 3 rows of 4 bytes and 2 of padding behind a 6-byte header: the image ends
# at byte 24; a 30-byte file has 6 bytes after it; a 22-byte one lacks the
# last row's padding, counted as 0 or -2.
TRAILING = [
    (layout(width=4, height=3, headerskip=6, rowskip=2, size=30), 6, True),
    (layout(width=4, height=3, headerskip=6, rowskip=2, size=30), 0, False),
    (layout(width=4, height=3, headerskip=6, rowskip=2, size=22), 0, True),
    (layout(width=4, height=3, headerskip=6, rowskip=2, size=22), -2, True),
    (layout(width=4, height=1, slices=3, headerskip=6, rowskip=2, size=30), 6, True),
]
for truth, trailing, want in TRAILING:
    check(f"trailing {trailing} of a {truth['size']}-byte file",
          sa.trailing_right(candidate(trailing=trailing), truth), want)

MOSAICS = [
    ("none", {"mosaic": None}, (False, None)),
    ("field missing", {}, (False, None)),
    ("a mosaic", {"mosaic": "2x2"}, (True, None)),
    ("a mosaic and its green", {"mosaic": "2x2", "green": "GRBG or GBRG"}, (True, "GRBG or GBRG")),
    ("the green as the mosaic", {"mosaic": "RGGB or BGGR"}, (True, "RGGB or BGGR")),
]
for name, raw, want in MOSAICS:
    check("mosaic, " + name, sa.mosaic_said(raw), want)

for failure in FAILURES:
    print(failure)
print(f"{len(FAILURES)} failures" if FAILURES else "all passed")
sys.exit(1 if FAILURES else 0)
