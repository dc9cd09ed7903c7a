#!/usr/bin/python3
"""Scores gravlin-probe on a corpus made by bench/probe_corpus.py.

Usage:
  /usr/bin/python3 bench/probe_accuracy.py CORPUSDIR [--probe PATH] [--jobs J]
                                           [--limit N] [--json OUT] [--timeout S]
                                           [--floor-top1 P] [--floor-top3 P] [--most-noise P]
  /usr/bin/python3 bench/probe_accuracy.py --speed [--probe PATH] [--speed-dir DIR]

The first form runs `PROBE -json -top 3 FILE` on every file of the corpus, in
parallel (J, default the number of cores), and prints Markdown tables: the
share of files whose first candidate, or one of the first three, is exactly
right, the mean confidence of right and of wrong first candidates, overall and
broken down by sample format, width, height, header, padding, border and file
size; for the noise files, the share with a candidate of confidence >= 0.5 and
the share the probe rejected (exit status 1); the median and the longest time
per file; the first 30 failures with the truth and the first candidate.
`--json OUT` writes every file's result. With floors given (in percent), the
script exits 1 when a figure falls short of its floor: CI's regression check.

A candidate is exactly right when it describes the same pixels as the truth:
both layouts are decoded from the file's bytes into arrays of height x width
samples, and the arrays must be equal. So a layout that counts zero padding as
image columns beside a black border is wrong, even though nobody could see it;
the overall table also gives the shares leaving out those truly ambiguous
files (a black border beside zero padding).
A probe that crashes, hangs (past --timeout, default 20 s), prints nothing or
prints bad JSON scores the file as wrong, and the reason is kept.

The second form makes a 64 MiB 8-bit raw file (8192 x 8192, from one of the
corpus's source photographs), times `PROBE FILE` beside `sha256sum FILE`, and
measures the probe's peak memory with `/usr/bin/time -f %M`.

Debian packages needed:
  python3-numpy                    always
  hyperfine time coreutils         for --speed (without hyperfine, a loop of
                                   runs is timed instead)
  python3-pil and the source packages that bench/probe_corpus.py lists, for
  --speed's image
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
except ImportError:
    sys.exit("probe_accuracy.py: numpy is missing: apt-get install python3-numpy "
             "(and run the script with /usr/bin/python3)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROBE = os.path.join(ROOT, "build", "release", "gravlin-probe")
MIB = 1024 * 1024
PROBE_READ_LIMIT = 16 * MIB
TOP = 3
TARGET_TOP1 = 0.98
TARGET_TOP3 = 0.995
TARGET_NOISE_CONFIDENT = 0.01
TARGET_PEAK_MIB = 64
FAILURES_SHOWN = 30
CONFIDENT = 0.5


# ------------------------------------------------------------- running the probe

def run_probe(probe, path, timeout):
    """Runs the probe on one file. Returns its exit status (None when it was
    killed for taking too long), output, error output and seconds."""
    start = time.perf_counter()
    try:
        # A session of its own, so that a hung probe is killed with any children.
        proc = subprocess.Popen([probe, "-json", "-top", str(TOP), path], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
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


def first_line(data):
    text = data.decode("utf-8", "replace").strip()
    return text.splitlines()[0][:200] if text else ""


def candidate_confidence(raw):
    confidence = raw.get("confidence")
    if isinstance(confidence, (int, float)) and not isinstance(confidence, bool) and 0 <= confidence <= 1:
        return float(confidence), None
    # Counted as sure of itself: a noise file must not pass for lack of a number.
    return 1.0, f"confidence is not a number from 0 to 1: {confidence!r}"


def checked_candidate(raw):
    """The candidate's fields, with "invalid" saying what is wrong, if anything."""
    if not isinstance(raw, dict):
        return {"confidence": 1.0, "invalid": "candidate is not an object"}
    cand = {"trailing": raw.get("trailing"), "littleendian": raw.get("littleendian"),
            "reason": str(raw.get("reason", ""))[:120]}
    cand["confidence"], problem = candidate_confidence(raw)
    for key in ("width", "height", "bpp", "headerskip", "rowskip"):
        value = raw.get(key)
        if isinstance(value, bool) or not isinstance(value, int):
            return {"confidence": cand["confidence"], "invalid": f"{key} is not an integer: {value!r}"}
        cand[key] = value
    if cand["width"] < 1 or cand["height"] < 1 or cand["headerskip"] < 0 or cand["rowskip"] < 0:
        problem = "negative or zero field"
    elif cand["bpp"] not in (1, 2):
        problem = f"bpp {cand['bpp']}"
    elif not isinstance(cand["littleendian"], bool):
        problem = f"littleendian is not a boolean: {cand['littleendian']!r}"
    if problem:
        cand["invalid"] = problem
    return cand


def json_candidates(run, refused):
    """The first TOP entries of the "candidates" of the probe's JSON, with
    None; or, where it printed none, [] (exit 1, the message after `refused`)
    or None, and why."""
    if run["failure"]:
        return None, run["failure"]
    text = run["stdout"].decode("utf-8", "replace").strip()
    if not text:
        if run["rc"] == 1:
            return [], refused + first_line(run["stderr"])
        return None, "printed nothing (exit 0)"
    try:
        answer = json.loads(text)
    except json.JSONDecodeError as error:
        return None, f"bad JSON: {error.msg} at line {error.lineno} column {error.colno}"
    if not isinstance(answer, dict) or not isinstance(answer.get("candidates"), list):
        return None, "bad JSON: no \"candidates\" list in an object"
    return answer["candidates"][:TOP], None


def parse_answer(run):
    """The probe's candidates (at most TOP), or None and why there are none."""
    entries, problem = json_candidates(run, "no layout (exit 1): ")
    if problem is not None:
        return entries, problem
    candidates = [checked_candidate(c) for c in entries]
    if not candidates:
        reason = "no candidates" + (f" (exit 1): {first_line(run['stderr'])}" if run["rc"] == 1 else " (exit 0)")
        return [], reason
    if run["rc"] == 1:
        return candidates, "exit 1 with candidates"
    return candidates, None


# ------------------------------------------------------------------- decoding

def decode(data, width, height, bpp, littleendian, headerskip, rowskip):
    """The height x width samples of a layout, or None when the file is too
    short for it (the last row's padding may be missing)."""
    stride = width * bpp + rowskip
    if headerskip + (height - 1) * stride + width * bpp > len(data):
        return None
    dtype = np.uint8 if bpp == 1 else np.dtype("<u2" if littleendian else ">u2")
    return np.ndarray((height, width), dtype=dtype, buffer=data, offset=headerskip,
                      strides=(stride, bpp))


def same_layout(cand, truth):
    keys = ("width", "height", "bpp", "headerskip", "rowskip")
    if any(cand[k] != truth[k] for k in keys):
        return False
    return truth["bpp"] == 1 or cand["littleendian"] == truth["littleendian"]


def exactly_right(cand, truth, data, truth_pixels):
    if "invalid" in cand:
        return False
    if (cand["height"], cand["width"]) != truth_pixels.shape:
        return False
    if same_layout(cand, truth):
        return True
    pixels = decode(data, cand["width"], cand["height"], cand["bpp"], cand["littleendian"],
                    cand["headerskip"], cand["rowskip"])
    return pixels is not None and np.array_equal(pixels, truth_pixels)


def trailing_consistent(cand, size):
    """Whether `trailing` is the bytes after the last row, under either
    convention for a last row whose padding is missing."""
    if "invalid" in cand or not isinstance(cand.get("trailing"), int):
        return False
    end = cand["headerskip"] + cand["height"] * (cand["width"] * cand["bpp"] + cand["rowskip"])
    return cand["trailing"] in (size - end, size - end + cand["rowskip"])


# -------------------------------------------------------------------- scoring

def score_file(entry, corpus, probe, timeout):
    path = os.path.join(corpus, entry["file"])
    run = run_probe(probe, path, timeout)
    candidates, problem = parse_answer(run)
    result = {"file": entry["file"], "noise": entry["noise"], "rc": run["rc"],
              "seconds": round(run["seconds"], 4), "problem": problem,
              "stderr": first_line(run["stderr"]), "candidates": candidates or []}
    cands = candidates or []
    if entry["noise"]:
        result["confident"] = any(c["confidence"] >= CONFIDENT for c in cands)
        result["rejected"] = run["rc"] == 1
        return result
    with open(path, "rb") as handle:
        data = handle.read()
    truth = decode(data, entry["width"], entry["height"], entry["bpp"], entry["littleendian"],
                   entry["headerskip"], entry["rowskip"])
    if truth is None:
        raise SystemExit(f"{path}: shorter than its manifest says; make the corpus again")
    rights = [exactly_right(c, entry, data, truth) for c in cands]
    result["rank"] = rights.index(True) + 1 if True in rights else None
    result["top1"] = bool(rights and rights[0])
    result["top3"] = any(rights)
    result["first_confidence"] = cands[0]["confidence"] if cands and "invalid" not in cands[0] else None
    result["trailing_ok"] = trailing_consistent(cands[0], len(data)) if cands else None
    if cands and "invalid" in cands[0] and not problem:
        result["problem"] = "first candidate invalid: " + cands[0]["invalid"]
    return result


def score_corpus(entries, corpus, probe, jobs, timeout):
    results = [None] * len(entries)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {pool.submit(score_file, e, corpus, probe, timeout): i for i, e in enumerate(entries)}
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            results[futures[future]] = future.result()
            if done % 200 == 0:
                print(f"{done}/{len(entries)} files", file=sys.stderr)
    return results


# -------------------------------------------------------------------- groups
# Each function names the group of a raster file along one axis.

def group_samples(e):
    if e["bits"] == 8:
        return "8 bits"
    if e["bits"] < 16:
        return f"{e['bits']} bits in 16"
    kind = e.get("sample_kind", "smooth")
    return {"lownoise": "16 bits, low byte noise", "real16": "16 bits, real data"}.get(kind, "16 bits, smooth")


def group_width(e):
    return "<= 64" if e["width"] <= 64 else "<= 512" if e["width"] <= 512 else "<= 4000"


def group_height(e):
    return "<= 64" if e["height"] <= 64 else "<= 512" if e["height"] <= 512 else "> 512"


def group_header(e):
    return e["header_kind"]


def group_header_row(e):
    if e["headerskip"] == 0:
        return "none"
    return "longer than a row" if e["headerskip"] > e["width"] * e["bpp"] + e["rowskip"] else "shorter than a row"


def group_padding(e):
    kind = e["padding_kind"]
    return kind + (", last omitted" if e["last_padding_omitted"] else "")


def group_odd_padding(e):
    return "yes" if e["bpp"] == 2 and e["rowskip"] % 2 == 1 else "no"


def group_border(e):
    border = e.get("border")
    if not border:
        return "none"
    if border["value"] == 0:
        return "black, zero padding beside" if e["padding_kind"] == "zeros" else "black"
    return "white"


def group_size(e):
    return "> 16 MiB" if e["size"] > PROBE_READ_LIMIT else "<= 16 MiB"


AXES = [
    ("samples", group_samples), ("width", group_width), ("height", group_height),
    ("header kind", group_header), ("header length", group_header_row),
    ("padding", group_padding), ("odd padding, 2-byte samples", group_odd_padding),
    ("right border", group_border), ("file size", group_size),
]


# ------------------------------------------------------------------ reporting

def natural(label):
    """Sort key that puts "<= 64" before "<= 512"."""
    return [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", label)]


def share(part, whole):
    return part / whole if whole else float("nan")


def percent(x):
    return "–" if x != x else f"{100 * x:.1f} %"


def mean_or_dash(values):
    return f"{statistics.fmean(values):.3f}" if values else "–"


def raster_figures(results):
    n = len(results)
    right_conf = [r["first_confidence"] for r in results if r["top1"] and r["first_confidence"] is not None]
    wrong_conf = [r["first_confidence"] for r in results if not r["top1"] and r["first_confidence"] is not None]
    return {"files": n, "top1": share(sum(r["top1"] for r in results), n),
            "top3": share(sum(r["top3"] for r in results), n),
            "right_conf": mean_or_dash(right_conf), "wrong_conf": mean_or_dash(wrong_conf)}


def mark(value, target, at_most=False):
    if value != value:
        return ""
    met = value <= target if at_most else value >= target
    return "met" if met else "below target"


def truly_ambiguous(e):
    """A black border beside zero padding: where the one ends and the other
    begins cannot be told from the bytes, so no answer is sure to be exact."""
    border = e.get("border")
    return bool(border) and border["value"] == 0 and e["padding_kind"] == "zeros"


def print_overall(raster, noise, results, entries_by_file):
    figures = raster_figures(raster)
    clear = raster_figures([r for r in raster if not truly_ambiguous(entries_by_file[r["file"]])])
    noisy = share(sum(r["confident"] for r in noise), len(noise))
    rejected = share(sum(r["rejected"] for r in noise), len(noise))
    times = [r["seconds"] for r in results]
    print("## Overall\n")
    print("| figure | value | target | |")
    print("|---|---|---|---|")
    print(f"| raster files | {figures['files']} | | |")
    print(f"| top-1 exact | {percent(figures['top1'])} | >= 98 % | {mark(figures['top1'], TARGET_TOP1)} |")
    print(f"| top-3 exact | {percent(figures['top3'])} | >= 99.5 % | {mark(figures['top3'], TARGET_TOP3)} |")
    print(f"| top-1 exact, leaving out the {figures['files'] - clear['files']} truly ambiguous "
          f"| {percent(clear['top1'])} | | |")
    print(f"| top-3 exact, leaving out the truly ambiguous | {percent(clear['top3'])} | | |")
    print(f"| mean confidence, right first candidates | {figures['right_conf']} | | |")
    print(f"| mean confidence, wrong first candidates | {figures['wrong_conf']} | | |")
    print(f"| noise files | {len(noise)} | | |")
    print(f"| noise with a candidate of confidence >= 0.5 | {percent(noisy)} | <= 1 % | "
          f"{mark(noisy, TARGET_NOISE_CONFIDENT, at_most=True)} |")
    print(f"| noise rejected (exit 1) | {percent(rejected)} | | |")
    if times:
        print(f"| median time per file | {statistics.median(times) * 1000:.1f} ms | | |")
        print(f"| longest time per file | {max(times) * 1000:.1f} ms | | |")
    problems = {}
    for r in results:
        if r["problem"] and not r["problem"].startswith("no layout"):
            kind = r["problem"].split(":")[0]
            problems[kind] = problems.get(kind, 0) + 1
    for kind, count in sorted(problems.items()):
        print(f"| files with: {kind} | {count} | | |")
    rejected_raster = sum(1 for r in raster if r["rc"] == 1)
    print(f"| raster files the probe rejected (exit 1) | {rejected_raster} | | |")
    inconsistent = sum(1 for r in raster if r["trailing_ok"] is False)
    print(f"| first candidates whose `trailing` disagrees with the file's size | {inconsistent} | 0 | |")
    print()


def print_breakdowns(raster, entries_by_file):
    for axis, group_of in AXES:
        groups = {}
        for r in raster:
            groups.setdefault(group_of(entries_by_file[r["file"]]), []).append(r)
        print(f"## By {axis}\n")
        print(f"| {axis} | files | top-1 | top-3 | conf. right | conf. wrong |")
        print("|---|---|---|---|---|---|")
        for name in sorted(groups, key=natural):
            f = raster_figures(groups[name])
            print(f"| {name} | {f['files']} | {percent(f['top1'])} | {percent(f['top3'])} | "
                  f"{f['right_conf']} | {f['wrong_conf']} |")
        print()


def print_noise(noise, entries_by_file):
    groups = {}
    for r in noise:
        groups.setdefault(entries_by_file[r["file"]].get("kind", "?"), []).append(r)
    print("## Noise files\n")
    print("| kind | files | confidence >= 0.5 | rejected (exit 1) |")
    print("|---|---|---|---|")
    for name in sorted(groups):
        g = groups[name]
        print(f"| {name} | {len(g)} | {percent(share(sum(r['confident'] for r in g), len(g)))} | "
              f"{percent(share(sum(r['rejected'] for r in g), len(g)))} |")
    print()


def describe_truth(e):
    if e["noise"]:
        return f"noise ({e.get('kind')}, {e['size']} bytes)"
    order = "" if e["bpp"] == 1 else (" LE" if e["littleendian"] else " BE")
    border = e.get("border")
    extras = [f"{e['bits']}-bit{order}", f"header {e['headerskip']} {e['header_kind']}",
              f"rowskip {e['rowskip']} {e['padding_kind']}"]
    if e["last_padding_omitted"]:
        extras.append("last padding omitted")
    if border:
        extras.append(f"border {border['columns']} x {border['value']}")
    if e.get("sample_kind") == "lownoise":
        extras.append("low byte noise")
    return f"{e['width']} x {e['height']}, " + ", ".join(extras)


def describe_candidate(c):
    if "invalid" in c and "width" not in c:
        return "invalid: " + c["invalid"]
    order = "" if c["bpp"] == 1 else (" LE" if c["littleendian"] else " BE")
    text = (f"{c['width']} x {c['height']}, {c['bpp']} B{order}, header {c['headerskip']}, "
            f"rowskip {c['rowskip']}, confidence {c['confidence']:.2f}")
    if c.get("reason"):
        text += f" ({c['reason']})"
    return text + (f" (invalid: {c['invalid']})" if "invalid" in c else "")


def is_failure(r):
    return r["confident"] if r["noise"] else not r["top1"]


def print_failures(results, entries_by_file):
    failures = [r for r in results if is_failure(r)]
    print(f"## Failures: {len(failures)} (the first {min(FAILURES_SHOWN, len(failures))})\n")
    if not failures:
        return
    print("| file | truth | first candidate | right one at rank |")
    print("|---|---|---|---|")
    for r in failures[:FAILURES_SHOWN]:
        first = describe_candidate(r["candidates"][0]) if r["candidates"] else ""
        if r["problem"] and not r["problem"].startswith("first candidate invalid"):
            first = (first + "; " if first else "") + r["problem"]
        rank = "" if r["noise"] else (r["rank"] or "none")
        print(f"| {r['file']} | {describe_truth(entries_by_file[r['file']])} | {first} | {rank} |")
    print()


def load_manifest(corpus):
    path = os.path.join(corpus, "manifest.json")
    try:
        with open(path) as handle:
            manifest = json.load(handle)
    except OSError as error:
        sys.exit(f"probe_accuracy.py: cannot read {path}: {error.strerror}; "
                 "make a corpus with bench/probe_corpus.py")
    return manifest["files"] if isinstance(manifest, dict) else manifest


def accuracy(args):
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"probe_accuracy.py: no probe at {args.probe}; build it or give --probe PATH")
    entries = load_manifest(args.corpus)[: args.limit]
    entries_by_file = {e["file"]: e for e in entries}
    start = time.perf_counter()
    results = score_corpus(entries, args.corpus, args.probe, args.jobs, args.timeout)
    elapsed = time.perf_counter() - start
    raster = [r for r in results if not r["noise"]]
    noise = [r for r in results if r["noise"]]
    print(f"# gravlin-probe on {args.corpus}\n")
    print(f"{len(results)} files, {args.jobs} at a time, {elapsed:.1f} s; probe {args.probe}\n")
    print_overall(raster, noise, results, entries_by_file)
    print_breakdowns(raster, entries_by_file)
    print_noise(noise, entries_by_file)
    print_failures(results, entries_by_file)
    if args.json:
        for r in results:
            r["truth"] = entries_by_file[r["file"]]
        with open(args.json, "w") as out:
            json.dump({"probe": args.probe, "corpus": args.corpus, "results": results}, out, indent=1)
    below = below_floors(args, raster, noise)
    if below:
        sys.exit("probe_accuracy.py: below the floor: " + "; ".join(below))


def below_floors(args, raster, noise):
    """The floors that the figures fall short of, each as a phrase."""
    figures = raster_figures(raster)
    noisy = share(sum(r["confident"] for r in noise), len(noise))
    below = []
    for name, value, floor in (("top-1", figures["top1"], args.floor_top1),
                               ("top-3", figures["top3"], args.floor_top3)):
        if floor is not None and not value >= floor / 100:
            below.append(f"{name} {percent(value)} < {floor:g} %")
    if args.most_noise is not None and noise and not noisy <= args.most_noise / 100:
        below.append(f"confident noise {percent(noisy)} > {args.most_noise:g} %")
    return below


# ---------------------------------------------------------------------- speed

def speed_file(directory):
    """A 64 MiB 8-bit raw image, 8192 x 8192, cut from a corpus source photograph."""
    path = os.path.join(directory, "speed-8192x8192.raw")
    if os.path.exists(path) and os.path.getsize(path) == 64 * MIB:
        return path
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import probe_corpus
    source = {"path": "/usr/share/backgrounds/mate/nature/LadyBird.jpg", "kind": "photo",
              "package": "mate-backgrounds"}
    if not os.path.exists(source["path"]):
        sys.exit(f"probe_accuracy.py: {source['path']} is missing: apt-get install mate-backgrounds")
    source["array"] = probe_corpus.load_source(source)
    image = probe_corpus.crop_resize(source, 8192, 8192, np.random.default_rng(1))
    os.makedirs(directory, exist_ok=True)
    with open(path + ".part", "wb") as out:
        out.write(np.rint(image * 255).astype(np.uint8).tobytes())
    os.replace(path + ".part", path)
    return path


def time_with_hyperfine(commands):
    """Median and mean ± standard deviation in seconds of each shell command."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(["hyperfine", "-N", "--warmup", "3", "--min-runs", "20", "--style", "none",
                        "--export-json", report.name] + commands, check=True,
                       stdout=subprocess.DEVNULL)
        with open(report.name) as handle:
            data = json.load(handle)["results"]
    return [(r["median"], r["mean"], r["stddev"] or 0.0) for r in data]


def time_with_loop(commands, runs=20):
    figures = []
    for command in commands:
        subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
        figures.append((statistics.median(times), statistics.fmean(times), statistics.stdev(times)))
    return figures


def peak_memory_mib(argv, runs=3):
    """The largest resident set of `argv` over a few runs, from GNU time."""
    peaks = []
    for _ in range(runs):
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        peaks.append(int(done.stderr.strip().splitlines()[-1]) / 1024)
    return max(peaks)


def speed(args):
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"probe_accuracy.py: no probe at {args.probe}; build it or give --probe PATH")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("probe_accuracy.py: /usr/bin/time is missing: apt-get install time")
    path = speed_file(args.speed_dir)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # into the page cache
    probe_cmd = f"'{args.probe}' '{path}'"
    sum_cmd = f"sha256sum '{path}'"
    tool = "hyperfine" if shutil.which("hyperfine") else "a loop of 20 runs"
    timer = time_with_hyperfine if tool == "hyperfine" else time_with_loop
    (p_med, p_mean, p_sd), (s_med, s_mean, s_sd) = timer([probe_cmd, sum_cmd])
    p_mem = peak_memory_mib([args.probe, path])
    s_mem = peak_memory_mib(["sha256sum", path])
    print(f"## Speed on {path} (64 MiB, 8192 x 8192 8-bit), timed with {tool}\n")
    print("| command | median | mean ± σ | time / sha256sum | peak memory | target |")
    print("|---|---|---|---|---|---|")
    print(f"| `gravlin-probe FILE` | {p_med * 1000:.1f} ms | {p_mean * 1000:.1f} ± {p_sd * 1000:.1f} ms | "
          f"{p_med / s_med:.2f} | {p_mem:.1f} MiB | <= {TARGET_PEAK_MIB} MiB: "
          f"{'met' if p_mem <= TARGET_PEAK_MIB else 'above target'} |")
    print(f"| `sha256sum FILE` | {s_med * 1000:.1f} ms | {s_mean * 1000:.1f} ± {s_sd * 1000:.1f} ms | "
          f"1.00 | {s_mem:.1f} MiB | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corpus", nargs="?", help="a directory made by bench/probe_corpus.py")
    parser.add_argument("--probe", default=DEFAULT_PROBE)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--limit", type=int, default=None, help="score only the first N files")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds per file")
    parser.add_argument("--json", metavar="OUT", help="write every file's result to OUT")
    parser.add_argument("--floor-top1", type=float, metavar="PERCENT",
                        help="exit 1 when the top-1 share is below PERCENT")
    parser.add_argument("--floor-top3", type=float, metavar="PERCENT",
                        help="exit 1 when the top-3 share is below PERCENT")
    parser.add_argument("--most-noise", type=float, metavar="PERCENT",
                        help="exit 1 when more than PERCENT of the noise files get a "
                             "candidate of confidence >= 0.5")
    parser.add_argument("--speed", action="store_true", help="time the probe on a 64 MiB file")
    parser.add_argument("--speed-dir", default=os.path.join(tempfile.gettempdir(), "gravlin-probe-speed"))
    args = parser.parse_args()
    if args.speed:
        speed(args)
    elif args.corpus:
        accuracy(args)
    else:
        parser.error("give CORPUSDIR, or --speed")


if __name__ == "__main__":
    main()
