#!/usr/bin/python3
"""Scores gravlin-probe on real files that state their layout (bench/real_corpus.py).

Usage:
  /usr/bin/python3 bench/real_corpus.py /tmp/real-corpus        # 399 files, about 2 s
  cmake --workflow --preset release
  /usr/bin/python3 bench/real_accuracy.py /tmp/real-corpus      # the tables, about 40 s
  /usr/bin/python3 bench/real_accuracy.py CORPUSDIR [--probe PATH] [--gravlin PATH] [--jobs J]
      [--limit N] [--timeout S] [--repeat R] [--no-time] [--json OUT]
      [--floor-top1 P] [--floor-top3 P] [--floor-format-top1 P] [--floor-confident P]
      [--floor-commands P] [--floor-refused P] [--most-wrongly-refused P]

For every file it runs `PROBE -json -top 3 FILE` in the file's directory and
scores the candidates against the truth that the format's own reader read:
  - exactly right: the candidate's image, decoded from the file's bytes as
    gravlin would write it, is the true image, every slice: the same size and
    the same samples, a signed type's values shifted by 2^(bits-1) as
    `gravlin -signed` does at the maxval 2^bits - 1 (the top bit flipped at the
    default maxval), rows bottom first where the candidate says so;
  - refusals (exit 1): shares of the files that must be refused (floating-point,
    32-bit, colour, compressed samples) and of those that must not;
  - every candidate's `command`, run through /bin/sh in the file's directory
    with the built gravlin first on PATH, must exit 0 and write a PGM of the
    candidate's width x height samples; for a right first candidate, the true
    samples (turned top to bottom where the candidate's rows are stored bottom
    first behind padding, which gravlin reads top first and the reason says to
    flip);
  - time: `PROBE -json -top 3 FILE` beside `cat FILE`, each R times (default 3)
    in turn, the medians compared; files at a time as --jobs (default 4).
It prints Markdown: overall, per format (first candidate right, one of the
first three, mean confidence of right and of wrong first answers, the format
named, refusals, commands, time), per writer, a reliability table (first
candidates' confidence in bins of 0.1 and the share right in each; a
candidate of a file that must be refused counts as wrong) and the failures.
With floors (percent), it exits 1 when a figure falls short: CI's check.

The JSON fields `format`, `bits`, `signed`, `slices` and `bottomfirst` are
read where the probe gives them: without them a candidate is unsigned, of
8 x bpp bits, one slice, top row first, and names no format.
A probe or command that crashes, hangs (past --timeout, default 20 s) or
prints bad JSON scores as wrong, with its reason kept.

Debian packages needed: python3-numpy (and bench/real_corpus.py's, to make
the corpus).
"""

import argparse
import concurrent.futures
import json
import os
import signal
import statistics
import subprocess
import sys
import time

try:
    import numpy as np
except ImportError:
    sys.exit("real_accuracy.py: numpy is missing: apt-get install python3-numpy "
             "(and run the script with /usr/bin/python3)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_accuracy import candidate_confidence, first_line, json_candidates  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROBE = os.path.join(ROOT, "build", "release", "gravlin-probe")
TOP = 3
TARGET_TOP1 = 0.99
TARGET_CONFIDENT = 0.99
CONFIDENT = 0.9
TARGET_EXTRA_MS = 5.0
FAILURES_SHOWN = 40
FORMATS = ["FITS", "NIfTI-1", "NIfTI-2", "ANALYZE", "DICOM", "BMP", "TIFF", "PGM"]


# ------------------------------------------------------------------ candidates

def integer_field(raw, key, default=None):
    value = raw.get(key, default)
    if isinstance(value, bool) or not isinstance(value, int):
        raise ValueError(f"{key} is not an integer: {value!r}")
    return value


def parse_candidate(raw):
    """The candidate's fields, the newer ones defaulted where the probe does
    not give them, with "invalid" saying what is wrong, if anything."""
    if not isinstance(raw, dict):
        return {"confidence": 1.0, "invalid": "candidate is not an object"}
    cand = {"confidence": candidate_confidence(raw)[0],
            "reason": str(raw.get("reason", ""))[:160], "command": raw.get("command"),
            "format": raw.get("format")}
    try:
        for key in ("width", "height", "bpp", "headerskip", "rowskip"):
            cand[key] = integer_field(raw, key)
        cand["trailing"] = raw.get("trailing")
        cand["slices"] = integer_field(raw, "slices", 1)
        cand["bits"] = integer_field(raw, "bits", 8 * cand["bpp"])
    except ValueError as error:
        cand["invalid"] = str(error)
        return cand
    for key in ("littleendian", "signed", "bottomfirst"):
        cand[key] = raw.get(key, False)
        if not isinstance(cand[key], bool):
            cand["invalid"] = f"{key} is not a boolean: {cand[key]!r}"
    if cand["bpp"] not in (1, 2):
        cand["invalid"] = f"bpp {cand['bpp']}"
    elif cand["width"] < 1 or cand["height"] < 1 or cand["headerskip"] < 0 or cand["rowskip"] < 0:
        cand["invalid"] = "negative or zero field"
    elif not 1 <= cand["bits"] <= 8 * cand["bpp"]:
        cand["invalid"] = f"bits {cand['bits']} for {cand['bpp']}-byte samples"
    if not isinstance(cand["command"], str) and "invalid" not in cand:
        cand["invalid"] = "no command"
    return cand


def parse_answer(run):
    """The probe's candidates (at most TOP), or None and why there are none."""
    entries, problem = json_candidates(run, "refused (exit 1): ")
    if problem is not None:
        return entries, problem
    candidates = [parse_candidate(c) for c in entries]
    if run["rc"] == 1:
        return candidates, "exit 1" + (" with candidates" if candidates else "")
    if not candidates:
        return [], "no candidates (exit 0)"
    return candidates, None


# ----------------------------------------------------------------- the images

def shifted(values, bits, width_bytes):
    """Signed samples as gravlin -signed writes them: plus 2^(bits-1), in the
    stored sample's own width."""
    return ((values.astype(np.int64) + (1 << (bits - 1))) % (1 << (8 * width_bytes))).astype(np.int64)


def true_image(entry, corpus):
    """The true image as gravlin must write it: all slices, one below the other."""
    samples = np.load(os.path.join(corpus, entry["truth"]))
    if entry["signed"]:
        return shifted(samples, entry["bits"], samples.dtype.itemsize)
    return samples.astype(np.int64)


def candidate_image(cand, data):
    """The image that the candidate's layout makes of the file's bytes, as
    gravlin writes it; a last row whose padding is missing is read as if it
    were there."""
    width, height, bpp = cand["width"], cand["height"], cand["bpp"]
    stride = width * bpp + cand["rowskip"]
    end = cand["headerskip"] + height * stride
    if end > len(data) + cand["rowskip"] or height * width > 1 << 28:
        return None
    if end > len(data):
        data = data + bytes(end - len(data))
    dtype = np.uint8 if bpp == 1 else np.dtype("<u2" if cand["littleendian"] else ">u2")
    samples = np.ndarray((height, width), dtype=dtype, buffer=data, offset=cand["headerskip"],
                         strides=(stride, bpp)).astype(np.int64)
    if cand["signed"]:
        samples = shifted(samples, cand["bits"], bpp)
    return samples[::-1] if cand["bottomfirst"] else samples


def written_rows(cand):
    """The rows the candidate's command writes: `height` counts every slice's
    rows; a `height` of one slice, times `slices`, is taken as well."""
    return {cand["height"], cand["height"] * cand["slices"]}


def exactly_right(cand, data, truth):
    if "invalid" in cand or cand["width"] != truth.shape[1] or truth.shape[0] not in written_rows(cand):
        return False
    image = candidate_image(dict(cand, height=truth.shape[0]), data)
    return image is not None and np.array_equal(image, truth)


def same_format(named, truth):
    """Whether the probe's name of the format is the truth's, told leniently:
    "ANALYZE 7.5" is ANALYZE, and "NIfTI" names both NIfTI-1 and NIfTI-2."""
    if not isinstance(named, str) or not named:
        return False
    a, b = ("".join(ch for ch in text.lower() if ch.isalnum()) for text in (named, truth))
    return bool(a) and (a.startswith(b) or b.startswith(a))


def read_pgm(data):
    """(width, height, maxval, samples) of a P5 image, or a reason."""
    fields, at = [], 2
    if data[:2] != b"P5":
        return "not a P5 image"
    while len(fields) < 3:
        while at < len(data) and data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while at < len(data) and data[at:at + 1] != b"\n":
                at += 1
            continue
        start = at
        while at < len(data) and data[at:at + 1].isdigit():
            at += 1
        if start == at:
            return "a bad PGM header"
        fields.append(int(data[start:at]))
    width, height, maxval = fields
    at += 1
    size = 2 if maxval > 255 else 1
    if len(data) - at != width * height * size:
        return f"{len(data) - at} bytes of samples for {width} x {height}"
    dtype = np.uint8 if size == 1 else np.dtype(">u2")
    return width, height, maxval, np.frombuffer(data, dtype=dtype, offset=at).reshape(height, width)


def check_command(cand, directory, env, timeout, truth=None):
    """Runs the candidate's command. Returns (ok, why not): ok when it exits 0
    and writes the candidate's width x height samples, and, with truth, the
    true samples."""
    try:
        done = subprocess.run(["/bin/sh", "-c", cand["command"]], cwd=directory, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False, f"timed out after {timeout:g} s"
    if done.returncode != 0:
        return False, f"exit {done.returncode}: {first_line(done.stderr)}"
    image = read_pgm(done.stdout)
    if isinstance(image, str):
        return False, image
    width, height, maxval, samples = image
    if width != cand["width"] or height not in written_rows(cand):
        return False, f"wrote {width} x {height}, not {cand['width']} x {cand['height']}"
    if truth is not None:
        # Bottom-first rows behind padding come out top first, to be flipped.
        flipped = cand["bottomfirst"] and cand["rowskip"] > 0
        if not np.array_equal(samples.astype(np.int64), truth[::-1] if flipped else truth):
            return False, "wrote other samples than the true image"
    return True, None


# --------------------------------------------------------------------- timing

def median_seconds(argv, directory, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(argv, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def time_file(probe, name, directory, repeat):
    """Milliseconds of the probe and of cat on one file, each the median of
    `repeat` runs made in turn."""
    probe_ms, cat_ms = [], []
    for _ in range(repeat):
        cat_ms.append(median_seconds(["cat", name], directory, 1) * 1000)
        probe_ms.append(median_seconds([probe, "-json", "-top", str(TOP), name], directory, 1) * 1000)
    return statistics.median(probe_ms), statistics.median(cat_ms)


# -------------------------------------------------------------------- scoring

def run_probe(probe, name, directory, timeout):
    """Runs the probe on one file in its directory. Returns its exit status
    (None when it was killed for taking too long), output, error output and
    seconds, and what went wrong, if anything."""
    start = time.perf_counter()
    try:
        # A session of its own, so that a hung probe is killed with any children.
        proc = subprocess.Popen([probe, "-json", "-top", str(TOP), name], cwd=directory,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)
    except OSError as error:
        return {"rc": None, "stdout": b"", "stderr": str(error).encode(), "seconds": 0.0,
                "failure": f"cannot run the probe: {error}"}
    try:
        out, err = proc.communicate(timeout=timeout)
        failure = None
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        failure = f"timed out after {timeout:g} s"
    seconds = time.perf_counter() - start
    rc = None if failure else proc.returncode
    if rc is not None and rc < 0:
        failure = f"crashed with signal {-rc} ({signal.Signals(-rc).name})"
    elif rc is not None and rc not in (0, 1):
        failure = f"exit status {rc}"
    return {"rc": rc, "stdout": out, "stderr": err, "seconds": seconds, "failure": failure}


def score_file(entry, corpus, args, env):
    directory = os.path.abspath(corpus)
    name = entry["file"]
    result = {"file": name, "format": entry["format"], "writer": entry["writer"],
              "expect": entry["expect"], "why": entry.get("why")}
    run = run_probe(args.probe, name, directory, args.timeout)
    candidates, problem = parse_answer(run)
    cands = candidates or []
    result.update(rc=run["rc"], seconds=round(run["seconds"], 4), problem=problem,
                  stderr=first_line(run["stderr"]), candidates=cands)
    result["refused"] = run["rc"] == 1
    result["first_confidence"] = cands[0]["confidence"] if cands else None
    with open(os.path.join(directory, name), "rb") as handle:
        data = handle.read()
    truth = true_image(entry, corpus) if entry["expect"] == "image" else None
    rights = [truth is not None and exactly_right(c, data, truth) for c in cands]
    result["top1"] = bool(rights and rights[0])
    result["top3"] = any(rights)
    result["rank"] = rights.index(True) + 1 if True in rights else None
    result["format_named"] = bool(cands) and same_format(cands[0].get("format"), entry["format"])
    result["commands"] = []
    for i, cand in enumerate(cands):
        if "invalid" in cand and not isinstance(cand.get("command"), str):
            result["commands"].append({"ok": False, "why": "no command: " + cand["invalid"]})
            continue
        if "invalid" in cand:
            result["commands"].append({"ok": False, "why": "invalid candidate: " + cand["invalid"]})
            continue
        ok, why = check_command(cand, directory, env, args.timeout,
                                truth if i == 0 and rights[0] else None)
        result["commands"].append({"ok": ok, "why": why})
    if not args.no_time:
        result["probe_ms"], result["cat_ms"] = time_file(args.probe, name, directory, args.repeat)
    return result



def score_corpus(entries, corpus, args):
    env = dict(os.environ)
    env["PATH"] = os.path.dirname(os.path.abspath(args.gravlin)) + os.pathsep + env.get("PATH", "")
    results = [None] * len(entries)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(score_file, e, corpus, args, env): i for i, e in enumerate(entries)}
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            results[futures[future]] = future.result()
            if done % 100 == 0:
                print(f"{done}/{len(entries)} files", file=sys.stderr)
    return results


# ------------------------------------------------------------------ reporting

def share(part, whole):
    return part / whole if whole else float("nan")


def percent(x):
    return "–" if x != x else f"{100 * x:.1f} %"


def mean_or_dash(values):
    return f"{statistics.fmean(values):.3f}" if values else "–"


def ms(values, how=statistics.median):
    return f"{how(values):.1f}" if values else "–"


def scored(r):
    return r["expect"] == "image"


def figures(results):
    """The figures of one group of files."""
    images = [r for r in results if scored(r)]
    refuse = [r for r in results if r["expect"] == "refuse"]
    commands = [c for r in results for c in r["commands"]]
    right_first = [r for r in images if r["top1"]]
    pixels = [r["commands"][0]["ok"] for r in right_first if r["commands"]]
    extra = [r["probe_ms"] - r["cat_ms"] for r in results if "probe_ms" in r]
    return {
        "files": len(results), "images": len(images),
        "top1": share(sum(r["top1"] for r in images), len(images)),
        "top3": share(sum(r["top3"] for r in images), len(images)),
        "right_conf": mean_or_dash([r["first_confidence"] for r in images if r["top1"]]),
        "wrong_conf": mean_or_dash([r["first_confidence"] for r in images
                                    if not r["top1"] and r["first_confidence"] is not None]),
        "named": share(sum(r["format_named"] for r in images), len(images)),
        "wrongly_refused": sum(r["refused"] for r in images),
        "refuse": len(refuse), "refused": sum(r["refused"] for r in refuse),
        "refuse_confident": sum(1 for r in refuse if (r["first_confidence"] or 0) >= CONFIDENT),
        "commands": len(commands), "commands_ok": share(sum(c["ok"] for c in commands), len(commands)),
        "pixels_ok": share(sum(pixels), len(pixels)),
        "probe_ms": [r["probe_ms"] for r in results if "probe_ms" in r],
        "cat_ms": [r["cat_ms"] for r in results if "cat_ms" in r], "extra": extra,
        "within": share(sum(e <= TARGET_EXTRA_MS for e in extra), len(extra)),
    }


def confident_share(results):
    """Of first candidates with confidence >= 0.9, the share right (a file
    that must be refused has no right candidate)."""
    sure = [r for r in results if (r["first_confidence"] or 0) >= CONFIDENT and r["candidates"]]
    return share(sum(r["top1"] for r in sure), len(sure)), len(sure)


def mark(value, target):
    return "" if value != value else ("met" if value >= target else "NOT MET")


def print_overall(results, flat, elapsed, args):
    f = figures(results)
    sure, n_sure = confident_share(results)
    print("## Overall\n")
    print("| figure | value | target | |")
    print("|---|---|---|---|")
    print(f"| files | {f['files']} ({f['images']} images, {f['refuse']} to be refused"
          + (f", {flat} flat left out" if flat else "") + ") | | |")
    print(f"| first candidate exactly right | {percent(f['top1'])} | >= 99 % a format | |")
    print(f"| one of the first three right | {percent(f['top3'])} | | |")
    print(f"| mean confidence, right first candidates | {f['right_conf']} | | |")
    print(f"| mean confidence, wrong first candidates | {f['wrong_conf']} | | |")
    print(f"| first candidate names the format | {percent(f['named'])} | | |")
    print(f"| first candidates of confidence >= 0.9 that are right | {percent(sure)} of {n_sure} "
          f"| >= 99 % | {mark(sure, TARGET_CONFIDENT)} |")
    print(f"| images refused (exit 1), must not be | {f['wrongly_refused']} | 0 | |")
    print(f"| files to be refused that were (exit 1) | {f['refused']} of {f['refuse']} "
          f"({percent(share(f['refused'], f['refuse']))}) | 100 % | |")
    print(f"| files to be refused with a candidate of confidence >= 0.9 | {f['refuse_confident']} | 0 | |")
    print(f"| printed commands that exit 0 with the candidate's image | {percent(f['commands_ok'])} "
          f"of {f['commands']} | 100 % | {mark(f['commands_ok'], 1.0)} |")
    print(f"| right first candidates whose command writes the true samples | {percent(f['pixels_ok'])} | 100 % | |")
    if f["extra"]:
        print(f"| time per file, probe (median) | {ms(f['probe_ms'])} ms | | |")
        print(f"| time per file, `cat` (median) | {ms(f['cat_ms'])} ms | | |")
        print(f"| probe's time beyond `cat`'s, median / largest | {ms(f['extra'])} / "
              f"{ms(f['extra'], max)} ms | <= 5 ms | |")
        print(f"| files probed within 5 ms of `cat` | {percent(f['within'])} | 100 % | |")
    problems = {}
    for r in results:
        if r["problem"] and not r["problem"].startswith("refused"):
            kind = r["problem"].split(":")[0]
            problems[kind] = problems.get(kind, 0) + 1
    for kind, count in sorted(problems.items()):
        print(f"| files with: {kind} | {count} | | |")
    print(f"\n{len(results)} files, {args.jobs} at a time, {elapsed:.1f} s; probe {args.probe}\n")


def print_groups(results, key, title):
    groups = {}
    for r in results:
        groups.setdefault(r[key], []).append(r)
    order = sorted(groups, key=lambda g: (FORMATS.index(g) if g in FORMATS else len(FORMATS), g))
    print(f"## By {title}\n")
    print(f"| {title} | images | first right | first three | conf. right | conf. wrong "
          "| format named | refused, must not be | to refuse: refused |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in order:
        f = figures(groups[name])
        print(f"| {name} | {f['images']} | {percent(f['top1'])} | {percent(f['top3'])} | "
              f"{f['right_conf']} | {f['wrong_conf']} | {percent(f['named'])} | "
              f"{f['wrongly_refused']} | {f['refused']} of {f['refuse']} |")
    print()
    print(f"| {title} | commands | exit 0, candidate's image | first right: true samples "
          "| probe ms | cat ms | beyond cat, median / largest ms | within 5 ms |")
    print("|---|---|---|---|---|---|---|---|")
    for name in order:
        f = figures(groups[name])
        print(f"| {name} | {f['commands']} | {percent(f['commands_ok'])} | {percent(f['pixels_ok'])} | "
              f"{ms(f['probe_ms'])} | {ms(f['cat_ms'])} | {ms(f['extra'])} / {ms(f['extra'], max)} | "
              f"{percent(f['within'])} |")
    print()


def print_reliability(results):
    """First candidates' confidence in bins of 0.1, and the share right in each."""
    bins = [[] for _ in range(10)]
    for r in results:
        if r["candidates"] and r["expect"] in ("image", "refuse"):
            bins[min(9, int(r["first_confidence"] * 10))].append(r["top1"])
    print("## Reliability of the first candidate's confidence\n")
    print("| confidence | first candidates | right | share right |")
    print("|---|---|---|---|")
    for i, b in enumerate(bins):
        high = "1.0]" if i == 9 else f"{(i + 1) / 10:.1f})"
        print(f"| [{i / 10:.1f}, {high} | {len(b)} | {sum(b)} | {percent(share(sum(b), len(b)))} |")
    print()


def describe_truth(e):
    if e["expect"] == "refuse":
        return f"to be refused ({e['why']})"
    sign = "signed " if e["signed"] else ""
    slices = f" x {e['slices']} slices" if e["slices"] > 1 else ""
    return f"{e['width']} x {e['height']}{slices}, {sign}{e['bits']}-bit"


def describe_candidate(c):
    if "width" not in c or "bpp" not in c:
        return "invalid: " + c.get("invalid", "?")
    order = "" if c["bpp"] == 1 else (" LE" if c["littleendian"] else " BE")
    extras = [f"{c['bpp']} B{order}", f"header {c['headerskip']}", f"rowskip {c['rowskip']}"]
    if c.get("signed"):
        extras.append("signed")
    if c.get("bottomfirst"):
        extras.append("bottom first")
    text = f"{c['width']} x {c['height']}, " + ", ".join(extras) + f", {c['confidence']:.2f}"
    if c.get("reason"):
        text += f" ({c['reason']})"
    return text + (f" (invalid: {c['invalid']})" if "invalid" in c else "")


def is_failure(r):
    bad_command = any(not c["ok"] for c in r["commands"])
    if r["expect"] == "refuse":
        return not r["refused"] or bad_command
    return not r["top1"] or bad_command


def print_failures(results, entries_by_file):
    failures = [r for r in results if is_failure(r)]
    print(f"## Failures: {len(failures)} (the first {min(FAILURES_SHOWN, len(failures))})\n")
    if not failures:
        return
    print("| file | truth | first candidate | right one at rank | commands |")
    print("|---|---|---|---|---|")
    for r in failures[:FAILURES_SHOWN]:
        first = describe_candidate(r["candidates"][0]) if r["candidates"] else ""
        if r["problem"]:
            first = (first + "; " if first else "") + r["problem"]
        bad = "; ".join(f"{i + 1}: {c['why']}" for i, c in enumerate(r["commands"]) if not c["ok"])
        rank = (r["rank"] or "none") if r["expect"] == "image" else ""
        print(f"| {r['file']} | {describe_truth(entries_by_file[r['file']])} | "
              f"{first.replace('|', '/')} | {rank} | {bad.replace('|', '/')} |")
    print()


# --------------------------------------------------------------------- floors

def below_floors(args, results):
    """The floors that the figures fall short of, each as a phrase."""
    f = figures(results)
    sure, n_sure = confident_share(results)
    images = [r for r in results if scored(r)]
    checks = [("first right", f["top1"], args.floor_top1),
              ("first three right", f["top3"], args.floor_top3),
              ("confident first candidates right", sure if n_sure else 1.0, args.floor_confident),
              ("commands that work", f["commands_ok"] if f["commands"] else 1.0, args.floor_commands),
              ("files refused that must be", share(f["refused"], f["refuse"]), args.floor_refused)]
    below = [f"{name} {percent(value)} < {floor:g} %" for name, value, floor in checks
             if floor is not None and not value >= floor / 100]
    if args.most_wrongly_refused is not None:
        wrongly = share(f["wrongly_refused"], len(images))
        if not wrongly <= args.most_wrongly_refused / 100:
            below.append(f"images refused {percent(wrongly)} > {args.most_wrongly_refused:g} %")
    if args.floor_format_top1 is not None:
        for fmt in FORMATS:
            g = figures([r for r in results if r["format"] == fmt])
            if g["images"] and not g["top1"] >= args.floor_format_top1 / 100:
                below.append(f"{fmt} first right {percent(g['top1'])} < {args.floor_format_top1:g} %")
    return below


# ----------------------------------------------------------------------- main

def load_manifest(corpus):
    path = os.path.join(corpus, "manifest.json")
    try:
        with open(path) as handle:
            return json.load(handle)
    except OSError as error:
        sys.exit(f"real_accuracy.py: cannot read {path}: {error.strerror}; "
                 "make a corpus with bench/real_corpus.py")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corpus", help="a directory made by bench/real_corpus.py")
    parser.add_argument("--probe", default=DEFAULT_PROBE)
    parser.add_argument("--gravlin", help="the gravlin that runs the printed commands "
                        "(default: beside the probe)")
    parser.add_argument("--jobs", type=int, default=4, help="files at a time (default 4)")
    parser.add_argument("--limit", type=int, default=None, help="score only the first N files")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds per run")
    parser.add_argument("--repeat", type=int, default=3, help="timed runs of each (default 3)")
    parser.add_argument("--no-time", action="store_true", help="do not time against cat")
    parser.add_argument("--json", metavar="OUT", help="write every file's result to OUT")
    for name, what in (("top1", "the first candidate is right"),
                       ("top3", "one of the first three is right"),
                       ("format-top1", "the first candidate is right, in every format"),
                       ("confident", "a first candidate of confidence >= 0.9 is right"),
                       ("commands", "a printed command exits 0 with its image"),
                       ("refused", "a file to be refused is")):
        parser.add_argument(f"--floor-{name}", type=float, metavar="PERCENT",
                            help=f"exit 1 when the share of files where {what} is below PERCENT")
    parser.add_argument("--most-wrongly-refused", type=float, metavar="PERCENT",
                        help="exit 1 when more than PERCENT of the images are refused")
    args = parser.parse_args()
    args.gravlin = args.gravlin or os.path.join(os.path.dirname(args.probe), "gravlin")
    for tool in (args.probe, args.gravlin):
        if not os.access(tool, os.X_OK):
            sys.exit(f"real_accuracy.py: no program at {tool}; build it (cmake --workflow "
                     "--preset release) or give --probe / --gravlin")
    args.probe = os.path.abspath(args.probe)
    manifest = load_manifest(args.corpus)
    entries = [e for e in manifest["files"] if not e.get("flat")][: args.limit]
    flat = sum(1 for e in manifest["files"] if e.get("flat"))
    entries_by_file = {e["file"]: e for e in entries}
    start = time.perf_counter()
    results = score_corpus(entries, args.corpus, args)
    elapsed = time.perf_counter() - start
    print(f"# gravlin-probe on the real files of {args.corpus}\n")
    print_overall(results, flat, elapsed, args)
    print_groups(results, "format", "format")
    print_groups(results, "writer", "writer")
    print_reliability(results)
    print_failures(results, entries_by_file)
    if args.json:
        for r in results:
            r["truth"] = entries_by_file[r["file"]]
        with open(args.json, "w") as out:
            json.dump({"probe": args.probe, "corpus": args.corpus, "results": results}, out, indent=1)
    below = below_floors(args, results)
    if below:
        sys.exit("real_accuracy.py: below the floor: " + "; ".join(below))


if __name__ == "__main__":
    main()
