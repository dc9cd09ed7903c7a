#!/usr/bin/python3
"""Scores gravlin-probe on a corpus made by bench/sensor_corpus.py.

Usage:
  /usr/bin/python3 bench/sensor_corpus.py /tmp/sensor-corpus
  cmake --workflow --preset release
  /usr/bin/python3 bench/sensor_accuracy.py CORPUSDIR [--probe PATH] [--jobs J] [--limit N]
      [--timeout S] [--json OUT] [--floor-top1 KIND=P ...] [--floor-top3 KIND=P ...]
      [--floor-noise SIZE=P ...] [--floor-confident P]

Runs `PROBE -json -top 3 FILE` on every file and prints Markdown tables:
  - each kind's figures: the share whose first candidate is exactly right,
    one of the first three, the mean confidence of right and of wrong first
    candidates, the files refused (exit 1), and again by variant (sample
    bits and byte order, kind of trailing bytes, ...); what the probe says beside
    the layout: a mosaic named ("2x2") and its green diagonal ("RGGB or
    BGGR", "GRBG or GBRG"), a mosaic named where there is none, the slices
    of a volume, the trailing bytes;
  - noise, by size: refused, or every candidate below confidence 0.5;
  - the reliability table over every file: first candidates' confidence in
    bins of 0.1 and the share right in each (a noise file's candidate is
    wrong), and the share right of those of confidence >= 0.9;
  - the first failures, the truth beside the first candidate.
A candidate is exactly right when the image it decodes from the file's bytes
(as bench/real_accuracy.py decodes it: padding, a missing last padding, byte
order, rows bottom first where it says so) is the true one: width x (height
x slices) samples, a volume's whole stack. Signedness is not scored: a
headerless dump does not state it, and the stored samples are the truth.
With floors (percent), it exits 1 when a figure falls short: CI's check
(bench/sensor_floor.sh).

Debian packages needed: python3-numpy (and bench/sensor_corpus.py's, to make
the corpus).
"""

import argparse
import concurrent.futures
import json
import os
import statistics
import sys
import time

try:
    import numpy  # noqa: F401 - the harness it builds on needs it
except ImportError:
    sys.exit("sensor_accuracy.py: numpy is missing: apt-get install python3-numpy "
             "(and run the script with /usr/bin/python3)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import probe_accuracy as pa  # noqa: E402
import real_accuracy as ra  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROBE = os.path.join(ROOT, "build", "release", "gravlin-probe")
TOP = 3
NOISE_CONFIDENT = 0.5
CONFIDENT = 0.9
TARGET_CONFIDENT = 0.99
TARGET_NOISE = 0.99
FAILURES_SHOWN = 40
KINDS = ["mosaic", "volume", "frame", "short", "black_rows", "x257", "rows", "trailing"]
# (first right, one of the first three) to aim for, in percent: mosaics'
# own, headerless real files' for volumes and frames, the photo corpus's for
# the rest, which are photographs.
TARGETS = {"mosaic": (97, 99), "volume": (97, None), "frame": (97, None)}
PHOTO_TARGETS = (98, 99.5)
GREEN_DIAGONALS = ("RGGB or BGGR", "GRBG or GBRG")


# -------------------------------------------------------------------- scoring

def true_image(entry, data):
    """The true samples, every slice one below the other."""
    return pa.decode(data, entry["width"], entry["height"] * entry["slices"], entry["bpp"],
                     entry["littleendian"], entry["headerskip"], entry["rowskip"])


def right(cand, data, truth):
    """Whether the candidate's image is the truth, whatever sign it gives the samples."""
    return "invalid" not in cand and ra.exactly_right(dict(cand, signed=False), data, truth)


def mosaic_said(raw):
    """What the candidate says of a colour filter: (a mosaic named, the green
    diagonal named or None). A missing or null `mosaic` names none."""
    if not isinstance(raw, dict):
        return False, None
    named = raw.get("mosaic") not in (None, False, "", "none")
    diagonal = next((v for v in raw.values() if isinstance(v, str) and v in GREEN_DIAGONALS), None)
    return named, diagonal


def raw_candidates(run):
    try:
        answer = json.loads(run["stdout"].decode("utf-8", "replace"))
        return answer["candidates"][:TOP] if isinstance(answer.get("candidates"), list) else []
    except (ValueError, AttributeError):
        return []


def score_file(entry, corpus, probe, timeout):
    path = os.path.join(corpus, entry["file"])
    run = pa.run_probe(probe, path, timeout)
    candidates, problem = ra.parse_answer(run)
    cands = candidates or []
    raws = raw_candidates(run)
    first_conf = cands[0]["confidence"] if cands else None
    result = {"file": entry["file"], "kind": entry["kind"], "rc": run["rc"], "problem": problem,
              "refused": run["rc"] == 1, "candidates": cands, "first_confidence": first_conf,
              "top1": False, "top3": False, "rank": None}
    result["mosaic_named"], result["diagonal"] = mosaic_said(raws[0] if raws else None)
    if entry["noise"]:
        result["quiet"] = result["refused"] or all(c["confidence"] < NOISE_CONFIDENT for c in cands)
        return result
    with open(path, "rb") as handle:
        data = handle.read()
    truth = true_image(entry, data)
    if truth is None:
        raise SystemExit(f"{path}: shorter than its manifest says; make the corpus again")
    rights = [right(c, data, truth) for c in cands]
    result.update(top1=bool(rights and rights[0]), top3=any(rights),
                  rank=rights.index(True) + 1 if True in rights else None)
    if result["top1"]:
        first = cands[0]
        result["slices_right"] = first["slices"] == entry["slices"] and \
            first["height"] in (entry["height"], entry["height"] * entry["slices"])
        result["trailing_right"] = trailing_right(first, entry)
    if entry["kind"] == "black_rows":
        result["but_black_rows"] = result["top1"] or (bool(cands) and
                                                      black_rows_for_header(cands[0], entry))
    return result


def trailing_right(cand, entry):
    """Whether `trailing` counts the bytes after the true image's last row
    (a missing last padding either as 0 or as minus the padding)."""
    stride = entry["width"] * entry["bpp"] + entry["rowskip"]
    end = entry["headerskip"] + entry["height"] * entry["slices"] * stride
    return cand.get("trailing") in (entry["size"] - end, entry["size"] - end + entry["rowskip"])


def black_rows_for_header(cand, entry):
    """Whether the candidate is the truth but for some of its first black rows,
    taken for more of the header of zeros: nothing in the bytes tells them
    apart."""
    if "invalid" in cand or cand.get("bottomfirst"):
        return False
    same = all(cand[k] == entry[k] for k in ("width", "bpp", "rowskip")) and \
        (entry["bpp"] == 1 or cand["littleendian"] == entry["littleendian"])
    stride = entry["width"] * entry["bpp"] + entry["rowskip"]
    extra, left = divmod(cand["headerskip"] - entry["headerskip"], stride)
    return same and left == 0 and 0 < extra <= entry["black_rows"] and \
        cand["height"] == entry["height"] - extra


def score_corpus(entries, corpus, probe, jobs, timeout):
    results = [None] * len(entries)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {pool.submit(score_file, e, corpus, probe, timeout): i
                   for i, e in enumerate(entries)}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()
    return results


# ------------------------------------------------------------------ reporting

share, percent = pa.share, pa.percent


def mean(values):
    return f"{statistics.fmean(values):.3f}" if values else "–"


def kind_figures(results):
    n = len(results)
    with_conf = [r for r in results if r["first_confidence"] is not None]
    return {"files": n, "top1": share(sum(r["top1"] for r in results), n),
            "top3": share(sum(r["top3"] for r in results), n),
            "right_conf": mean([r["first_confidence"] for r in with_conf if r["top1"]]),
            "wrong_conf": mean([r["first_confidence"] for r in with_conf if not r["top1"]]),
            "refused": sum(r["refused"] for r in results),
            "trailing_right": share(sum(r.get("trailing_right", False) for r in results),
                                    sum(r["top1"] for r in results))}


def target_text(kind):
    top1, top3 = TARGETS.get(kind, PHOTO_TARGETS)
    return f">= {top1:g} %" + (f" / >= {top3:g} %" if top3 else "")


def print_kinds(by_kind):
    print("## By kind\n")
    print("| kind | files | first right | first three | conf. right | conf. wrong | refused (exit 1) "
          "| right firsts: `trailing` right | target first / three |")
    print("|---|---|---|---|---|---|---|---|---|")
    for kind in KINDS:
        if kind not in by_kind:
            continue
        f = kind_figures(by_kind[kind])
        print(f"| {kind} | {f['files']} | {percent(f['top1'])} | {percent(f['top3'])} | "
              f"{f['right_conf']} | {f['wrong_conf']} | {f['refused']} | "
              f"{percent(f['trailing_right'])} | {target_text(kind)} |")
    print()
    black = by_kind.get("black_rows", [])
    if black:
        lenient = share(sum(r["but_black_rows"] for r in black), len(black))
        print("black_rows, right or the truth but for black rows taken for header (which the "
              f"bytes cannot tell apart): {percent(lenient)}\n")


def variant(e):
    """The part of its kind a file belongs to, for the breakdown."""
    order = "" if e["bpp"] == 1 else (", LE" if e["littleendian"] else ", BE")
    kind = e["kind"]
    if kind == "mosaic":
        return ("8-bit" if e["bits"] == 8 else "10 to 16 bits" + order) + \
            (", linear" if e.get("linear") else ", gamma")
    if kind in ("volume", "frame", "x257"):
        return f"{8 * e['bpp']}-bit" + order + (", padded" if e["rowskip"] else "")
    if kind == "short":
        return "fewer than 32 rows" if e["height"] < 32 else "32 to 99 rows"
    if kind == "rows":
        return ("1 row" if e["height"] == 1 else "2 to 8 rows") + (", ramp" if e["source"] == "ramp" else "")
    if kind == "trailing":
        return e["trailing_kind"]
    return "header " + ("of a common size" if e["headerskip"] in COMMON_HEADERS else "of any size")


COMMON_HEADERS = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192}


def print_variants(by_kind, entries_by_file):
    print("## By kind and variant\n")
    print("| kind | variant | files | first right | first three | conf. right | conf. wrong |")
    print("|---|---|---|---|---|---|---|")
    for kind in KINDS:
        groups = {}
        for r in by_kind.get(kind, []):
            groups.setdefault(variant(entries_by_file[r["file"]]), []).append(r)
        for name in sorted(groups, key=pa.natural):
            f = kind_figures(groups[name])
            print(f"| {kind} | {name} | {f['files']} | {percent(f['top1'])} | {percent(f['top3'])} | "
                  f"{f['right_conf']} | {f['wrong_conf']} |")
    print()


def print_said(by_kind, entries_by_file):
    """What the probe says beside the layout, where it says it."""
    mosaics = by_kind.get("mosaic", [])
    others = [r for kind, rs in by_kind.items() if kind not in ("mosaic", "noise") for r in rs]
    volumes = [r for r in by_kind.get("volume", []) if r["top1"]]
    diagonals = [r for r in mosaics if r["diagonal"]]
    print("## Beside the layout\n")
    print("| figure | value |")
    print("|---|---|")
    print(f"| mosaics whose first candidate names a mosaic (`mosaic`: \"2x2\") | "
          f"{percent(share(sum(r['mosaic_named'] for r in mosaics), len(mosaics)))} |")
    print(f"| mosaics whose first candidate names the green diagonal | "
          f"{percent(share(len(diagonals), len(mosaics)))} |")
    right_diagonal = sum(r["diagonal"] == entries_by_file[r["file"]]["green"] for r in diagonals)
    print(f"| of those, the right diagonal | {percent(share(right_diagonal, len(diagonals)))} |")
    print(f"| other images whose first candidate names a mosaic | "
          f"{sum(r['mosaic_named'] for r in others)} of {len(others)} |")
    print(f"| volumes right first: `slices` the truth's | "
          f"{percent(share(sum(r['slices_right'] for r in volumes), len(volumes)))} of {len(volumes)} |")
    print()


def noise_figures(results):
    quiet = sum(r["quiet"] for r in results)
    confidences = [r["first_confidence"] for r in results if r["first_confidence"] is not None]
    return {"files": len(results), "refused": sum(r["refused"] for r in results),
            "quiet": share(quiet, len(results)),
            "highest": f"{max(confidences):.2f}" if confidences else "–"}


def print_noise(noise, entries_by_file):
    sizes = {}
    for r in noise:
        sizes.setdefault(entries_by_file[r["file"]]["size"], []).append(r)
    print("## Noise, by size\n")
    print("| size (bytes) | files | refused (exit 1) | refused or below 0.5 | highest confidence "
          "| target |")
    print("|---|---|---|---|---|---|")
    for size in sorted(sizes):
        f = noise_figures(sizes[size])
        print(f"| {size} | {f['files']} | {f['refused']} | {percent(f['quiet'])} | {f['highest']} "
              f"| >= 99 %: {pa.mark(f['quiet'], TARGET_NOISE)} |")
    print()


def confident_share(results):
    sure = [r for r in results if (r["first_confidence"] or 0) >= CONFIDENT]
    return share(sum(r["top1"] for r in sure), len(sure)), len(sure)


def print_reliability(results):
    bins = [[] for _ in range(10)]
    for r in results:
        if r["first_confidence"] is not None:
            bins[min(9, int(r["first_confidence"] * 10))].append(r["top1"])
    print("## Reliability of the first candidate's confidence, every file\n")
    print("| confidence | first candidates | right | share right |")
    print("|---|---|---|---|")
    for i, b in enumerate(bins):
        high = "1.0]" if i == 9 else f"{(i + 1) / 10:.1f})"
        print(f"| [{i / 10:.1f}, {high} | {len(b)} | {sum(b)} | {percent(share(sum(b), len(b)))} |")
    sure, n_sure = confident_share(results)
    print(f"\nFirst candidates of confidence >= 0.9 that are right: {percent(sure)} of {n_sure} "
          f"(target >= 99 %: {pa.mark(sure, TARGET_CONFIDENT)}).\n")


def describe_truth(e):
    if e["noise"]:
        return f"noise, {e['size']} bytes"
    order = "" if e["bpp"] == 1 else (" LE" if e["littleendian"] else " BE")
    text = f"{e['width']} x {e['height']}"
    if e["slices"] > 1:
        text += f" x {e['slices']} slices"
    text += f", {e['bits']}-bit{order}, header {e['headerskip']} {e['header_kind']}, " \
            f"rowskip {e['rowskip']} {e['padding_kind']}"
    if e["last_padding_omitted"]:
        text += ", last padding omitted"
    for key in ("cfa", "trailing_kind", "black_rows"):
        if key in e:
            text += f", {key} {e[key]}"
    if e["trailing"]:
        text += f", trailing {e['trailing']}"
    return text + f" ({os.path.basename(e['source'])})"


def print_failures(results, entries_by_file):
    failures = [r for r in results if (not r["quiet"] if r["kind"] == "noise" else not r["top1"])]
    print(f"## Failures: {len(failures)} (the first {min(FAILURES_SHOWN, len(failures))})\n")
    if not failures:
        return
    print("| file | truth | first candidate | right one at rank |")
    print("|---|---|---|---|")
    for r in failures[:FAILURES_SHOWN]:
        first = ra.describe_candidate(r["candidates"][0]) if r["candidates"] else ""
        if r["problem"]:
            first = (first + "; " if first else "") + r["problem"]
        rank = "" if r["kind"] == "noise" else (r["rank"] or "none")
        print(f"| {r['file']} | {describe_truth(entries_by_file[r['file']])} | "
              f"{first.replace('|', '/')} | {rank} |")
    print()


# --------------------------------------------------------------------- floors

def floor_pairs(texts, what):
    """{name: percent} from NAME=PERCENT arguments."""
    pairs = {}
    for text in texts or []:
        name, _, value = text.partition("=")
        try:
            pairs[name] = float(value)
        except ValueError:
            sys.exit(f"sensor_accuracy.py: {what} {text!r} is not NAME=PERCENT")
    return pairs


def below_floors(args, by_kind, noise, entries_by_file, results):
    """The floors that the figures fall short of, each as a phrase."""
    below = []
    for figure, floors in (("top1", floor_pairs(args.floor_top1, "--floor-top1")),
                           ("top3", floor_pairs(args.floor_top3, "--floor-top3"))):
        for kind, floor in floors.items():
            if kind not in KINDS:
                sys.exit(f"sensor_accuracy.py: no kind {kind!r}; the kinds: {', '.join(KINDS)}")
            value = kind_figures(by_kind.get(kind, []))[figure]
            if not value >= floor / 100:
                below.append(f"{kind} {figure} {percent(value)} < {floor:g} %")
    for size, floor in floor_pairs(args.floor_noise, "--floor-noise").items():
        group = [r for r in noise if str(entries_by_file[r["file"]]["size"]) == size]
        value = noise_figures(group)["quiet"]
        if not value >= floor / 100:
            below.append(f"noise of {size} bytes refused or below 0.5 {percent(value)} < {floor:g} %")
    if args.floor_confident is not None:
        sure, n_sure = confident_share(results)
        if n_sure and not sure >= args.floor_confident / 100:
            below.append(f"confidence >= 0.9 right {percent(sure)} < {args.floor_confident:g} %")
    return below


# ----------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corpus", help="a directory made by bench/sensor_corpus.py")
    parser.add_argument("--probe", default=DEFAULT_PROBE)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--limit", type=int, default=None, help="score only the first N files")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds per file")
    parser.add_argument("--json", metavar="OUT", help="write every file's result to OUT")
    parser.add_argument("--floor-top1", action="append", metavar="KIND=PERCENT",
                        help="exit 1 when the kind's first candidates are right less often")
    parser.add_argument("--floor-top3", action="append", metavar="KIND=PERCENT",
                        help="exit 1 when one of the kind's first three is right less often")
    parser.add_argument("--floor-noise", action="append", metavar="SIZE=PERCENT",
                        help="exit 1 when fewer noise files of SIZE bytes are refused or "
                             "below confidence 0.5")
    parser.add_argument("--floor-confident", type=float, metavar="PERCENT",
                        help="exit 1 when fewer first candidates of confidence >= 0.9 are right")
    args = parser.parse_args()
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"sensor_accuracy.py: no probe at {args.probe}; build it (cmake --workflow "
                 "--preset release) or give --probe PATH")
    try:
        with open(os.path.join(args.corpus, "manifest.json")) as handle:
            entries = json.load(handle)["files"][: args.limit]
    except OSError as error:
        sys.exit(f"sensor_accuracy.py: cannot read {args.corpus}/manifest.json: {error.strerror}; "
                 "make a corpus with bench/sensor_corpus.py")
    entries_by_file = {e["file"]: e for e in entries}
    start = time.perf_counter()
    results = score_corpus(entries, args.corpus, args.probe, args.jobs, args.timeout)
    elapsed = time.perf_counter() - start
    by_kind = {}
    for r in results:
        by_kind.setdefault(r["kind"], []).append(r)
    noise = by_kind.get("noise", [])
    print(f"# gravlin-probe on the sensor corpus {args.corpus}\n")
    print(f"{len(results)} files, {args.jobs} at a time, {elapsed:.1f} s; probe {args.probe}\n")
    print_kinds(by_kind)
    print_said(by_kind, entries_by_file)
    print_variants(by_kind, entries_by_file)
    print_noise(noise, entries_by_file)
    print_reliability(results)
    print_failures(results, entries_by_file)
    if args.json:
        for r in results:
            r["truth"] = entries_by_file[r["file"]]
        with open(args.json, "w") as out:
            json.dump({"probe": args.probe, "corpus": args.corpus, "results": results}, out, indent=1)
    below = below_floors(args, by_kind, noise, entries_by_file, results)
    if below:
        sys.exit("sensor_accuracy.py: below the floor: " + "; ".join(below))


if __name__ == "__main__":
    main()
