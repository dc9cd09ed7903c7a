#!/usr/bin/python3
"""Times gravlin-probe side by side with sha256sum of the same file.

Usage:
  /usr/bin/python3 bench/probe_speed.py [--probe PATH] [--dir DIR] [--runs R]
                                        [--corpus CORPUSDIR] [--jobs J]
                                        [--fuzzer PATH] [--fuzz-seconds S]
                                        [--make-only]

Makes its inputs once in DIR (default $TMPDIR/gravlin-probe-speed): random
bytes of 300 B to 4 MiB; noisy 16-bit files of 200 KB, 1 MiB and 4 MiB (the
high byte a smooth photograph, the low byte random), the slowest kind of
input there was; smooth 16-bit photographs of 1 MB and 21 MB; and a 64 MiB
8-bit photograph (8192 x 8192). Each is timed as `PROBE -json -top 3 FILE`
and as `sha256sum FILE`, R runs each (default 7), by wall clock, both run in
turn so that the machine's load moves both alike; the table gives the
medians, the probe's CPU time (which moves less with the load), and the
wall-clock ratio to the limit the probe is held to: sha256sum of the file or
50 ms, whichever is longer.

With --corpus (a directory made by bench/probe_corpus.py), every file of it
is timed the same way, J files at a time (default 4), three runs each, and
the table gives the median per file and the slowest files against their
limits. With --fuzzer (build/fuzz/fuzz/probe_fuzzer from the fuzz preset),
the fuzz target's executions a second, on its seed corpus and on random
inputs of up to 4096 bytes, S seconds each (default 20).

Exits 1 when any input takes longer than its limit.

Debian packages needed: python3-numpy python3-pil python3-skimage coreutils.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
    from PIL import Image
except ImportError:
    sys.exit("probe_speed.py: numpy or Pillow is missing: apt-get install python3-numpy "
             "python3-pil (and run the script with /usr/bin/python3)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROBE = os.path.join(ROOT, "build", "release", "gravlin-probe")
DEFAULT_FUZZ_CORPUS = os.path.join(ROOT, "fuzz", "corpus", "probe")
MIB = 1024 * 1024
# Whatever the input, the probe may take this long: start-up and the search
# over a small input cost about as much as hashing a few megabytes.
FLOOR_SECONDS = 0.050
SLOWEST_SHOWN = 10
PHOTO = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"


# ------------------------------------------------------------------- inputs

def photo(height, width):
    """A photograph resized to height x width, as float32 in 0..1."""
    if not os.path.exists(PHOTO):
        sys.exit(f"probe_speed.py: {PHOTO} is missing: apt-get install python3-skimage")
    with Image.open(PHOTO) as image:
        gray = image.convert("L").resize((width, height), Image.BICUBIC)
    return np.asarray(gray, dtype=np.float32) / 255.0


def side_for(size, bpp):
    """The side of a square of samples that fills at most `size` bytes."""
    return int((size // bpp) ** 0.5)


def random_bytes(size, seed):
    return np.random.default_rng(seed).integers(0, 256, size, dtype=np.uint8).tobytes()


def noisy16(size, seed):
    """A smooth photograph's high byte and a random low byte, big-endian, cut to `size`."""
    side = side_for(size, 2) + 1
    high = np.rint(photo(side, side) * 255).astype(np.uint16)
    low = np.random.default_rng(seed).integers(0, 256, high.shape, dtype=np.uint16)
    return (high << 8 | low).astype(">u2").tobytes()[:size]


def smooth16(size, _seed):
    """A photograph as 16-bit big-endian samples, a square of at most `size` bytes."""
    side = side_for(size, 2)
    return np.rint(photo(side, side) * 65535).astype(">u2").tobytes()


def smooth8(size, _seed):
    side = side_for(size, 1)
    return np.rint(photo(side, side) * 255).astype(np.uint8).tobytes()


# (name, maker, size); the names are the files' names in --dir.
CASES = [
    ("random-300B", random_bytes, 300),
    ("random-4KiB", random_bytes, 4096),
    ("random-64KiB", random_bytes, 64 * 1024),
    ("random-200KB", random_bytes, 200_000),
    ("random-1MiB", random_bytes, MIB),
    ("random-4MiB", random_bytes, 4 * MIB),
    ("noisy16-200KB", noisy16, 200_000),
    ("noisy16-1MiB", noisy16, MIB),
    ("noisy16-4MiB", noisy16, 4 * MIB),
    ("photo16-1MB", smooth16, 1_000_000),
    ("photo16-21MB", smooth16, 21_000_000),
    ("photo8-64MiB", smooth8, 64 * MIB),
]


def make_inputs(directory):
    """The inputs' paths by name, each made unless it is there already."""
    os.makedirs(directory, exist_ok=True)
    paths = {}
    for seed, (name, maker, size) in enumerate(CASES):
        path = os.path.join(directory, name + ".raw")
        if not os.path.exists(path):
            with open(path + ".part", "wb") as out:
                out.write(maker(size, seed + 1))
            os.replace(path + ".part", path)
        paths[name] = path
    return paths


# ------------------------------------------------------------------- timing

def timed(argv):
    """Wall-clock and CPU seconds (user and system) of one run of `argv`."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def side_by_side(probe, path, runs):
    """Median wall-clock seconds of the probe and of sha256sum on `path`, run
    in turn, and the probe's median CPU seconds, which move less with the
    machine's load."""
    timed(["cat", path])  # into the page cache
    probe_times, probe_cpu, sum_times = [], [], []
    for _ in range(runs):
        wall_s, cpu_s = timed([probe, "-json", "-top", "3", path])
        probe_times.append(wall_s)
        probe_cpu.append(cpu_s)
        sum_times.append(timed(["sha256sum", path])[0])
    return (statistics.median(probe_times), statistics.median(sum_times),
            statistics.median(probe_cpu))


def limit(sum_seconds):
    return max(FLOOR_SECONDS, sum_seconds)


def size_text(size):
    if size < 10_000:
        return f"{size} B"
    if size % MIB == 0:
        return f"{size // MIB} MiB"
    if size < MIB:
        return f"{size / 1000:.0f} KB" if size % 1000 == 0 else f"{size / 1024:.0f} KiB"
    return f"{size / 1e6:.0f} MB" if size % 1_000_000 == 0 else f"{size / MIB:.1f} MiB"


def row(name, size, probe_s, sum_s, cpu_s):
    ok = probe_s <= limit(sum_s)
    return (f"| {name} | {size_text(size)} | {probe_s * 1000:.1f} | {cpu_s * 1000:.1f} | "
            f"{sum_s * 1000:.1f} | {probe_s / limit(sum_s):.2f} | {'met' if ok else 'NOT MET'} |"), ok


def header(first):
    print(f"| {first} | size | probe ms | probe CPU ms | sha256sum ms | probe / limit | ≤ limit |")
    print("|---|---|---|---|---|---|---|")


def time_cases(probe, paths, runs):
    print(f"## Inputs, {runs} runs each (limit: sha256sum or 50 ms, whichever is longer)\n")
    header("input")
    all_ok = True
    for name, path in paths.items():
        line, ok = row(name, os.path.getsize(path), *side_by_side(probe, path, runs))
        all_ok &= ok
        print(line, flush=True)
    print()
    return all_ok


def time_corpus(probe, corpus, jobs):
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".raw"))
    if not files:
        sys.exit(f"probe_speed.py: no .raw files in {corpus}")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        timed = list(pool.map(lambda f: (f, *side_by_side(probe, f, 3)), files))
    print(f"## Corpus {corpus}: {len(files)} files, {jobs} at a time, 3 runs each\n")
    print(f"Median per file: {statistics.median(t[1] for t in timed) * 1000:.1f} ms "
          f"(probe; {statistics.median(t[3] for t in timed) * 1000:.1f} ms of CPU), "
          f"{statistics.median(t[2] for t in timed) * 1000:.1f} ms (sha256sum); "
          f"longest {max(t[1] for t in timed) * 1000:.1f} ms.\n")
    header("slowest against its limit")
    all_ok = True
    for _, probe_s, sum_s, _ in timed:
        all_ok &= probe_s <= limit(sum_s)
    for path, probe_s, sum_s, cpu_s in sorted(timed, key=lambda t: -t[1] / limit(t[2]))[:SLOWEST_SHOWN]:
        print(row(os.path.basename(path), os.path.getsize(path), probe_s, sum_s, cpu_s)[0])
    print()
    return all_ok


def fuzz_rate(fuzzer, corpus, seconds):
    """Executions a second of the fuzz target over `corpus`, from libFuzzer's last report."""
    done = subprocess.run([fuzzer, f"-max_total_time={seconds}", "-max_len=4096",
                           "-close_fd_mask=3", corpus], capture_output=True, text=True)
    rates = re.findall(r"exec/s: (\d+)", done.stderr)
    if not rates:
        sys.exit(f"probe_speed.py: no exec/s from {fuzzer}:\n{done.stderr[-2000:]}")
    return int(rates[-1])


def time_fuzzer(fuzzer, seconds):
    print(f"## Fuzz target {os.path.basename(fuzzer)}, {seconds} s each\n")
    print("| corpus | exec/s |")
    print("|---|---|")
    with tempfile.TemporaryDirectory() as work:
        seeds = os.path.join(work, "seeds")
        shutil.copytree(DEFAULT_FUZZ_CORPUS, seeds)
        print(f"| its seed corpus | {fuzz_rate(fuzzer, seeds, seconds)} |", flush=True)
        rng = np.random.default_rng(1)
        randoms = os.path.join(work, "random")
        os.makedirs(randoms)
        for i in range(64):
            with open(os.path.join(randoms, f"{i:02d}"), "wb") as out:
                out.write(rng.integers(0, 256, int(rng.integers(4, 4097)), dtype=np.uint8).tobytes())
        print(f"| 64 random inputs of up to 4096 bytes | {fuzz_rate(fuzzer, randoms, seconds)} |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--probe", default=DEFAULT_PROBE)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "gravlin-probe-speed"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--corpus", help="a directory made by bench/probe_corpus.py")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--fuzzer", help="the probe's fuzz target, built by the fuzz preset")
    parser.add_argument("--fuzz-seconds", type=int, default=20)
    parser.add_argument("--make-only", action="store_true", help="make the inputs and stop")
    args = parser.parse_args()
    paths = make_inputs(args.dir)
    if args.make_only:
        return
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"probe_speed.py: no probe at {args.probe}; build it or give --probe PATH")
    ok = time_cases(args.probe, paths, args.runs)
    if args.corpus:
        ok &= time_corpus(args.probe, args.corpus, args.jobs)
    if args.fuzzer:
        time_fuzzer(args.fuzzer, args.fuzz_seconds)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
