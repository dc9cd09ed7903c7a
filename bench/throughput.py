#!/usr/bin/env python3
"""Throughput of gravlin against the copy limit `cat file | cat > /dev/null`.

Builds the release preset, makes random inputs (about 1 GiB, kept for the next
run in $GRAVLIN_BENCH_DIR, default /tmp/gravlin-bench), then for every case
times `gravlin ... file | cat > /dev/null` with the copy limit measured just
before and just after it, since pipe throughput drifts within a minute. Prints
a Markdown table: the median time, its ratio to the mean of the two copy-limit
medians, the peak resident memory, and the target. Other converters that are
installed get rows of their own, after a check that their pixels equal ours.
Then start-up: a 4 KiB image against `cat` of the same file, side by side
under hyperfine, for the release binary and (in a full run) for builds that
link the C++ runtime statically only and that link everything shared; and a
batch: 10 000 files of 640 x 480 converted with the README's xargs recipe
against the same recipe running `cat`, in a temporary directory removed after.
Last, user-space instructions per input byte from callgrind, start-up
included: a figure that does not move with the machine's noise.

Usage: python3 bench/throughput.py [--runs N] [--quick] [--no-others]
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GRAVLIN = os.path.join(ROOT, "build", "release", "gravlin")
MIB = 1024 * 1024
STARTUP_RUNS = 1000
BATCH_FILES = 10000


def make_input(directory, name, size, header=b""):
    """A file of `header` then random bytes, `size` bytes in all; reused if present."""
    path = os.path.join(directory, name)
    if os.path.exists(path) and os.path.getsize(path) == size:
        return path
    with open(path, "wb") as out:
        out.write(header)
        left = size - len(header)
        while left > 0:
            block = os.urandom(min(left, 16 * MIB))
            out.write(block)
            left -= len(block)
    return path


def shell_quote(words):
    return " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)


def pipeline(command):
    """The shell form of `command | cat > /dev/null`."""
    return shell_quote(command) + " | cat > /dev/null"


def run_once(command):
    """Runs `command | cat > /dev/null` and returns the seconds it took."""
    start = time.perf_counter()
    first = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    second = subprocess.Popen(["cat"], stdin=first.stdout, stdout=subprocess.DEVNULL)
    first.stdout.close()
    if first.wait() != 0:
        sys.exit("failed: " + " ".join(command))
    second.wait()
    return time.perf_counter() - start


def peak_memory_mib(command):
    """Peak resident memory of `command` writing into a pipe, by GNU time: a
    child forked from this process would also count this process's pages."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with tempfile.NamedTemporaryFile(mode="r") as report:
        first = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        second = subprocess.Popen(["cat"], stdin=first.stdout, stdout=subprocess.DEVNULL)
        first.stdout.close()
        first.wait()
        second.wait()
        return int(report.read().split()[-1]) / 1024


def memory_text(mib):
    return "n/a" if mib is None else "%.1f" % mib


def medians(commands, runs):
    """Median seconds of each command in turn, each run `runs` times."""
    if shutil.which("hyperfine"):
        with tempfile.NamedTemporaryFile(suffix=".json") as report:
            subprocess.run(
                ["hyperfine", "--runs", str(runs), "--warmup", "1", "--style", "none",
                 "--export-json", report.name] + [pipeline(c) for c in commands],
                check=True, stdout=subprocess.DEVNULL)
            results = json.load(open(report.name))["results"]
        return [r["median"] for r in results]
    out = []
    for command in commands:
        run_once(command)  # warm-up: the page cache and the branch predictors
        out.append(statistics.median(run_once(command) for _ in range(runs)))
    return out


def pgm_pixels(data):
    """The pixel bytes of a binary PGM, after its four header fields."""
    fields, at = 0, 0
    while fields < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        while not data[at:at + 1].isspace():
            at += 1
        fields += 1
    return data[at + 1:]


def check_output(command, reference):
    """None when `command` makes the pixels that `reference` (ours) makes, else why not."""
    made = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if made.returncode != 0 or not made.stdout:
        lines = made.stderr.decode(errors="replace").strip().splitlines()
        return "refused: " + (lines[0][:80] if lines else "exit status %d" % made.returncode)
    ours = subprocess.run(reference, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return None if pgm_pixels(made.stdout) == pgm_pixels(ours) else "output differs from ours"


def other_tools(big8, big16):
    """(label, command, our equivalent) for the converters installed here."""
    rows = []
    im = shutil.which("convert-im6.q16") or shutil.which("magick")
    if im:
        rows.append(("ImageMagick, 8-bit", [im, "-size", "16384x16384", "-depth", "8",
                                            "gray:" + big8, "pgm:-"],
                     [GRAVLIN, "16384", "16384", big8]))
        rows.append(("ImageMagick, 16-bit LE", [im, "-size", "8192x8192", "-depth", "16",
                                                "-endian", "LSB", "gray:" + big16, "pgm:-"],
                     [GRAVLIN, "-bpp", "2", "-littleendian", "8192", "8192", big16]))
    if shutil.which("ffmpeg"):
        for label, fmt, ours in (
                ("ffmpeg, 8-bit", ("gray", "16384x16384", big8),
                 [GRAVLIN, "16384", "16384", big8]),
                ("ffmpeg, 16-bit LE", ("gray16le", "8192x8192", big16),
                 [GRAVLIN, "-bpp", "2", "-littleendian", "8192", "8192", big16])):
            rows.append((label, ["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", fmt[0],
                                 "-s", fmt[1], "-i", fmt[2], "-f", "image2pipe", "-c:v", "pgm",
                                 "-"], ours))
    if shutil.which("vips"):
        rows.append(("libvips, 8-bit", ["vips", "rawload", big8, ".pgm", "16384", "16384", "1"],
                     [GRAVLIN, "16384", "16384", big8]))
    return rows


def link_variant(mode):
    """A release gravlin linked as GRAVLIN_LINK=`mode`, built in build/bench-`mode`."""
    build = os.path.join(ROOT, "build", "bench-" + mode)
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DGRAVLIN_LINK=" + mode],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "gravlin"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "gravlin")


def startup_rows(directory, quick):
    """(label, seconds, ratio to cat) for a 4 KiB image, every binary timed
    between two runs of `cat` of the same file, each run without a shell and
    writing into a pipe."""
    if not shutil.which("hyperfine"):
        return None
    tiny = make_input(directory, "tiny4k.raw", 4096)
    binaries = [("static (release)", GRAVLIN)]
    if not quick:
        binaries += [(mode, link_variant(mode)) for mode in ("static-runtime", "shared")]
    commands = [["cat", tiny]] + [[b, "64", "64", tiny] for _, b in binaries] + [["cat", tiny]]
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(["hyperfine", "-N", "--runs", str(STARTUP_RUNS), "--warmup", "100",
                        "--output", "pipe", "--style", "none", "--export-json", report.name] +
                       [shell_quote(c) for c in commands], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times = [r["median"] for r in json.load(open(report.name))["results"]]
    cat = (times[0] + times[-1]) / 2
    return [("4 KiB 8-bit 64 x 64, linked %s" % label, t, t / cat)
            for (label, _), t in zip(binaries, times[1:-1])]


def readme_recipe():
    """The README's recipe for many files, from `printf` to its closing `_`."""
    text = open(os.path.join(ROOT, "README.md")).read()
    found = re.search(r"^printf '%s\\0' \*\.raw \| xargs .*?' _$", text, re.M | re.S)
    if not found or "gravlin 640 480" not in found.group(0):
        sys.exit("the README's xargs recipe for 640 x 480 files is not where it was")
    return found.group(0)


def batch_row(directory, runs):
    """(label, seconds, ratio to cat) for the README's recipe over many files,
    between two runs of the same recipe with `cat` in place of gravlin."""
    recipe = readme_recipe()
    copy = recipe.replace("gravlin 640 480", "cat")
    scratch = tempfile.mkdtemp(prefix="batch-", dir=directory)
    try:
        block = os.urandom(640 * 480)
        for i in range(BATCH_FILES):
            with open(os.path.join(scratch, "%05d.raw" % i), "wb") as out:
                out.write(block)
        env = dict(os.environ, PATH=os.path.dirname(GRAVLIN) + os.pathsep + os.environ["PATH"])
        # Once to check that the recipe converts every file, then timed.
        subprocess.run(["sh", "-c", recipe], cwd=scratch, env=env, check=True)
        wanted = b"P5\n640 480\n255\n" + block
        outputs = [n for n in os.listdir(scratch) if n.endswith(".pgm")]
        if len(outputs) != BATCH_FILES or any(
                open(os.path.join(scratch, n), "rb").read() != wanted for n in outputs[:100]):
            sys.exit("the README's recipe did not convert every file")
        clear = "find . -name '*.pgm' -delete"
        if shutil.which("hyperfine"):
            with tempfile.NamedTemporaryFile(suffix=".json") as report:
                subprocess.run(["hyperfine", "--runs", str(runs), "--warmup", "1", "--prepare",
                                clear, "--style", "none", "--export-json", report.name,
                                copy, recipe, copy], cwd=scratch, env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                before, ours, after = [r["median"] for r in
                                       json.load(open(report.name))["results"]]
        else:
            def once(command):
                subprocess.run(["sh", "-c", clear], cwd=scratch, check=True)
                start = time.perf_counter()
                subprocess.run(["sh", "-c", command], cwd=scratch, env=env, check=True)
                return time.perf_counter() - start
            before, ours, after = [statistics.median(once(c) for _ in range(runs))
                                   for c in (copy, recipe, copy)]
    finally:
        shutil.rmtree(scratch)
    return ("{:,} files of 640 x 480, the README's xargs recipe (-P {})".format(
        BATCH_FILES, os.cpu_count() or 0).replace(",", " "), ours, ours / ((before + after) / 2))


def duration(seconds):
    return "%.2f ms" % (seconds * 1000) if seconds < 0.1 else "%.3f s" % seconds


def instructions_per_byte(command, size):
    if not shutil.which("valgrind"):
        return None
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        with open(os.devnull, "wb") as null:
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] +
                           command, stdout=null, stderr=subprocess.DEVNULL, check=True)
        for line in open(out):
            if line.startswith("totals:"):
                return int(line.split()[1]) / size
    return None


def machine():
    model = platform.processor() or "unknown processor"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return "%s, %d cores, Linux %s" % (model, os.cpu_count() or 0, platform.release())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7, help="runs per command (at least 5)")
    parser.add_argument("--quick", action="store_true", help="only the 16 MiB case and counts")
    parser.add_argument("--no-others", action="store_true",
                        help="leave out the other converters even where installed")
    args = parser.parse_args()
    runs = max(args.runs, 5)

    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    directory = os.environ.get("GRAVLIN_BENCH_DIR", "/tmp/gravlin-bench")
    os.makedirs(directory, exist_ok=True)
    print("making inputs in %s ..." % directory, file=sys.stderr)
    small8 = make_input(directory, "small8.raw", 16 * MIB)
    small16 = make_input(directory, "small16.raw", 16 * MIB)
    cases = [("16 MiB 8-bit 4096 x 4096", [GRAVLIN, "4096", "4096", small8], small8,
              "1.3", 16 * MIB)]
    if not args.quick:
        big8 = make_input(directory, "big8.raw", 256 * MIB)
        big16 = make_input(directory, "big16.raw", 128 * MIB)
        head = make_input(directory, "head512.raw", 256 * MIB + 512)
        padded = make_input(directory, "padded.raw", 256 * MIB + 16384 // 2)
        cases = [
            ("8-bit 16384 x 16384", [GRAVLIN, "16384", "16384", big8], big8, "1.0", 16 * MIB),
            ("16-bit BE 8192 x 8192", [GRAVLIN, "-bpp", "2", "8192", "8192", big16], big16,
             "1.0", 16 * MIB),
            ("16-bit LE 8192 x 8192", [GRAVLIN, "-bpp", "2", "-littleendian", "8192", "8192",
                                       big16], big16, "1.0", 16 * MIB),
            ("8-bit -signed 16384 x 16384", [GRAVLIN, "-signed", "16384", "16384", big8], big8,
             "1.0", 16 * MIB),
            ("16-bit BE -signed 8192 x 8192", [GRAVLIN, "-signed", "-bpp", "2", "8192", "8192",
                                               big16], big16, "1.0", 16 * MIB),
            ("16-bit LE -signed -maxval 4095 8192 x 8192",
             [GRAVLIN, "-signed", "-bpp", "2", "-littleendian", "-maxval", "4095", "8192", "8192",
              big16], big16, "1.0", 16 * MIB),
            ("8-bit, 512-byte header", [GRAVLIN, "-headerskip", "512", "16384", "16384", head],
             head, "1.0", 16 * MIB),
            ("8-bit, -rowskip 0.5", [GRAVLIN, "-rowskip", "0.5", "16384", "16384", padded],
             padded, "1.0", 16 * MIB),
            ("8-bit bottom-first", [GRAVLIN, "-bottomfirst", "16384", "16384", big8], big8,
             "1.3", 16 * MIB),
            ("8-bit, size deduced", [GRAVLIN, "-quiet", big8], big8, "1.3", 16 * MIB),
        ] + cases

    print("| case | median s | × copy limit | target | peak RSS MiB |")
    print("|---|---|---|---|---|")
    for label, command, path, target, memory_cap in cases:
        reference = ["cat", path]
        before, ours, after = medians([reference, command, reference], runs)
        ratio = ours / ((before + after) / 2)
        rss = peak_memory_mib(command)
        over = ratio > float(target) or (rss is not None and rss > memory_cap / MIB)
        print("| %s | %.3f | %.2f | ≤ %s%s | %s |" % (label, ours, ratio, target,
                                                      " (over)" if over else "",
                                                      memory_text(rss)), flush=True)
    if not args.quick and not args.no_others:
        for label, command, ours_command in other_tools(big8, big16):
            problem = check_output(command, ours_command)
            if problem:
                print("| %s | %s | | | |" % (label, problem.replace("|", "/")), flush=True)
                continue
            path = big8 if "8-bit" in label else big16
            before, theirs, after = medians([["cat", path], command, ["cat", path]], runs)
            print("| %s | %.3f | %.2f | | %s |" % (label, theirs, theirs / ((before + after) / 2),
                                                   memory_text(peak_memory_mib(command))),
                  flush=True)

    print()
    print("| start-up and batch, against `cat` | median | × cat | target |")
    print("|---|---|---|---|")
    rows = startup_rows(directory, args.quick)
    if rows is None:
        print("| 4 KiB 8-bit 64 x 64 | hyperfine missing | | ≤ 1.15 |")
    for label, seconds, ratio in rows or []:
        target = "≤ 1.15" if label.endswith("(release)") else ""
        print("| %s | %s | %.2f | %s%s |" % (label, duration(seconds), ratio, target,
                                              " (over)" if target and ratio > 1.15 else ""),
              flush=True)
    if not args.quick:
        label, seconds, ratio = batch_row(directory, min(runs, 5))
        print("| %s | %s | %.2f | |" % (label, duration(seconds), ratio), flush=True)

    print()
    print("| user-space instructions per input byte (callgrind, to /dev/null) | count | target |")
    print("|---|---|---|")
    for label, command, target in (
            ("8-bit 4096 x 4096, 16 MiB", [GRAVLIN, "4096", "4096", small8], "1.5"),
            ("16-bit LE 2048 x 4096, 16 MiB",
             [GRAVLIN, "-bpp", "2", "-littleendian", "2048", "4096", small16], "1.2"),
            ("8-bit -signed 4096 x 4096, 16 MiB", [GRAVLIN, "-signed", "4096", "4096", small8],
             "1.5"),
            ("16-bit LE -signed -maxval 4095 2048 x 4096, 16 MiB",
             [GRAVLIN, "-signed", "-bpp", "2", "-littleendian", "-maxval", "4095", "2048", "4096",
              small16], "1.2")):
        count = instructions_per_byte(command, 16 * MIB)
        print("| %s | %s | ≤ %s |" % (label, "valgrind missing" if count is None
                                      else "%.3f" % count, target), flush=True)
    print()
    print("Machine: %s; %s." % (machine(), "hyperfine" if shutil.which("hyperfine")
                                else "own timing loop"))


if __name__ == "__main__":
    main()
