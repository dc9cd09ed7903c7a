"""Checks gravlin-probe's JSON strictly: UTF-8 without fault, no duplicate
keys, no NaN, no lone surrogates, every field of every candidate with its
type, and the file's name recoverable from its \\xHH escapes.

Usage: strict_json.py JSON_FILE NAME_HEX
Exit status 0 when all holds; otherwise a line on what does not, and 1."""
import json
import re
import sys


def refuse(what):
    print(f"strict_json: {what}")
    sys.exit(1)


def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        refuse(f"duplicate keys in {keys}")
    return dict(items)


def constant(name):
    refuse(f"non-standard constant {name}")


def check_text(value, where):
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        refuse(f"{where} holds a lone surrogate: {value!r}")


def name_bytes(text):
    """The bytes a name's text stands for: \\xHH is the byte HH."""
    out = bytearray()
    at = 0
    while at < len(text):
        if re.match(r"\\x[0-9a-fA-F]{2}", text[at:at + 4]):
            out.append(int(text[at + 2:at + 4], 16))
            at += 4
        else:
            out += text[at].encode("utf-8")
            at += 1
    return bytes(out)


FIELDS = {
    "width": int, "height": int, "bpp": int, "littleendian": bool, "headerskip": int,
    "rowskip": int, "trailing": int, "confidence": float, "command": str, "reason": str,
    "bits": int, "signed": bool, "slices": int, "bottomfirst": bool,
}


def main():
    raw = open(sys.argv[1], "rb").read()
    try:
        text = raw.decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        refuse(f"not UTF-8: {error}")
    try:
        report = json.loads(text, object_pairs_hook=pairs, parse_constant=constant)
    except json.JSONDecodeError as error:
        refuse(f"not JSON: {error}")
    check_text(report["file"], "file")
    if name_bytes(report["file"]) != bytes.fromhex(sys.argv[2]):
        refuse(f"file {report['file']!r} is not the name {bytes.fromhex(sys.argv[2])!r}")
    if not report["candidates"]:
        refuse("no candidates")
    for candidate in report["candidates"]:
        for field, kind in FIELDS.items():
            value = candidate.get(field)
            if type(value) is not kind:
                refuse(f"{field} is {value!r}, not {kind.__name__}")
        if candidate["format"] is not None and type(candidate["format"]) is not str:
            refuse(f"format is {candidate['format']!r}")
        for field in ("command", "reason"):
            check_text(candidate[field], field)


main()
