#!/usr/bin/env python3
"""Throughput of gravlin against the copy limit `cat file | cat > /dev/null`.

Builds the release preset, makes random inputs (about 1 GiB, kept for the next
run in $GRAVLIN_BENCH_DIR, default /tmp/gravlin-bench), then for every case
times `gravlin ... file | cat > /dev/null` with the copy limit measured just
before and just after it, since pipe throughput drifts within a minute. Prints
a Markdown table: the median time, its ratio to the mean of the two copy-limit
medians, the peak resident memory, and the target. Other converters that are
installed get rows of their own, after a check that their pixels equal ours.
Last, user-space instructions per input byte from callgrind, start-up
included: a figure that does not move with the machine's noise.

Usage: python3 bench/throughput.py [--runs N] [--quick]
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GRAVLIN = os.path.join(ROOT, "build", "release", "gravlin")
MIB = 1024 * 1024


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
    if not args.quick:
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
    print("| user-space instructions per input byte (callgrind, to /dev/null) | count | target |")
    print("|---|---|---|")
    for label, command, target in (
            ("8-bit 4096 x 4096, 16 MiB", [GRAVLIN, "4096", "4096", small8], "1.5"),
            ("16-bit LE 2048 x 4096, 16 MiB",
             [GRAVLIN, "-bpp", "2", "-littleendian", "2048", "4096", small16], "1.2")):
        count = instructions_per_byte(command, 16 * MIB)
        print("| %s | %s | ≤ %s |" % (label, "valgrind missing" if count is None
                                      else "%.3f" % count, target), flush=True)
    print()
    print("Machine: %s; %s." % (machine(), "hyperfine" if shutil.which("hyperfine")
                                else "own timing loop"))


if __name__ == "__main__":
    main()
