#!/usr/bin/python3
"""Makes a corpus of raw grayscale files with known layouts, to score gravlin-probe.

Usage: /usr/bin/python3 bench/probe_corpus.py OUTDIR [--count N] [--seed S] [--jobs J]
                                              [--sources all|skimage]

Writes N files (default 1000) named NNNNN.raw and OUTDIR/manifest.json, the
same bytes for the same seed and count on a machine with the same packages.
About 10 % are noise (random bytes, truncated gzip and xz streams of text and
binaries, JPEG and PNG files); the rest are real images cut and resized to a
random width (32 to 4000 samples) and height, stored as 8-bit or 16-bit
samples (10, 12, 14 or 16 significant bits, either byte order) behind a
header of 0 to 8192 bytes, with 0 to 16 bytes of padding after every row.
Files up to 24 MiB; about 5 % larger than 16 MiB, because the probe reads at
most the first 16 MiB. A few percent carry a constant black or white border
at the right edge, half of those beside zero padding: a layout that takes the
padding for image columns then differs from the truth by pixels that nobody
could tell apart, which is what the harness measures.

Debian packages needed (apt-get install ...):
  python3-numpy python3-pil poppler-utils        the tools
  python3-skimage python-matplotlib-data          scikit-image's and matplotlib's data
  gnome-backgrounds mate-backgrounds plasma-workspace-wallpapers ukui-wallpapers
  lomiri-wallpapers lomiri-wallpapers-16.04 lomiri-wallpapers-20.04
  sway-backgrounds xplanet-images r-doc-pdf      photographs, artwork, page "scans"
Every source package is required, so that a corpus made from a seed is the same
corpus on every machine; the script stops and names the missing ones.

manifest.json is {"seed", "count", "sources", "files": [entry, ...]}; a raster
entry has file, size, noise (false), width, height, bpp, littleendian,
headerskip, rowskip, last_padding_omitted, bits, header_kind (none, zeros,
random, text), padding_kind (none, zeros, random), border ({"columns",
"value"} or null) and source, plus sample_kind (8bit, scaled, smooth,
lownoise, real16), header_mentions_size and source_kind; a noise entry has
file, size, noise (true) and kind (random, gzip, xz, jpeg, png).

Sources (148 distinct images; `--list-sources` prints them):
  python3-skimage   /usr/lib/python3/dist-packages/skimage/data/{astronaut,brick,
                    camera,cell,chelsea,clock_motion,coffee,coins,grass,gravel,
                    hubble_deep_field,ihc,microaneurysms,moon,motorcycle_left,
                    page,phantom,retina,rocket,text}.*
  python-matplotlib-data  /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg,
                    s1045.ima.gz (an MRI slice), jacksboro_fault_dem.npz and
                    topobathy.npz (elevation grids: real data of more than
                    8 bits, used for the "real16" 16-bit files)
  gnome-backgrounds /usr/share/backgrounds/gnome/*-l.webp
  mate-backgrounds  /usr/share/backgrounds/mate/*/* (one size of each picture)
  plasma-workspace-wallpapers /usr/share/wallpapers/*/contents/images/* (the
                    largest size of each)
  ukui-wallpapers, lomiri-wallpapers* /usr/share/backgrounds/*.{jpg,png}
  sway-backgrounds  /usr/share/backgrounds/sway/* (one: all are one design)
  xplanet-images    /usr/share/xplanet/images/{earth,night}.jpg
  r-doc-pdf         /usr/share/R/doc/manual/*.pdf, three pages of each rendered
                    by pdftoppm at 200 dpi; half of the files cut from them get
                    a paper tone and scanner noise
Images with an alpha channel are laid on black; near-constant ones are left out,
and so are flat cuts (spread below 3/255 of full scale): another is drawn.

`--sources skimage` makes a corpus of scikit-image's pictures alone, which needs
only python3-numpy, python3-pil and python3-skimage: CI scores the probe on a
small one of those (bench/probe_floor.sh).
Noise files compress the .py and .so files of numpy, scipy, scikit-image,
matplotlib and Pillow, so they too come from required packages.
"""

import argparse
import gzip
import io
import json
import lzma
import math
import multiprocessing
import os
import shutil
import subprocess
import sys
import zlib

# The packages of the smaller corpus that CI makes (--sources skimage).
SKIMAGE_PACKAGES = ["python3-numpy", "python3-pil", "python3-skimage"]
REQUIRED_PACKAGES = [
    "python3-numpy", "python3-pil", "poppler-utils", "python3-skimage",
    "python-matplotlib-data", "gnome-backgrounds", "mate-backgrounds",
    "plasma-workspace-wallpapers", "ukui-wallpapers", "lomiri-wallpapers",
    "lomiri-wallpapers-16.04", "lomiri-wallpapers-20.04", "sway-backgrounds",
    "xplanet-images", "r-doc-pdf",
]

try:
    import numpy as np
except ImportError:
    sys.exit("probe_corpus.py: numpy is missing: apt-get install python3-numpy "
             "(and run the script with /usr/bin/python3)")
try:
    from PIL import Image
except ImportError:
    sys.exit("probe_corpus.py: Pillow is missing: apt-get install python3-pil "
             "(and run the script with /usr/bin/python3)")

MIB = 1024 * 1024
MAX_FILE = 24 * MIB
PROBE_READ_LIMIT = 16 * MIB
MAX_WIDTH = 4000
MIN_SIDE = 32
# Long tall images are not made taller than this, except the files meant to
# pass 16 MiB; it keeps the corpus a few GiB.
MAX_ROWS_NORMAL = 12000
# Sources are kept at most this long on their long side: targets are at most
# 4000 samples wide and are cut from part of a source anyway.
SOURCE_CAP = 4096
# A crop whose samples spread less than this (of full scale) is flat; so many
# cuts are drawn before a flat one is kept anyway.
FLAT_SPREAD = 3.0 / 255.0
FLAT_ATTEMPTS = 20

SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
SKIMAGE_NAMES = [
    "astronaut.png", "brick.png", "camera.png", "cell.png", "chelsea.png",
    "clock_motion.png", "coffee.png", "coins.png", "grass.png", "gravel.png",
    "hubble_deep_field.jpg", "ihc.png", "microaneurysms.png", "moon.png",
    "motorcycle_left.png", "page.png", "phantom.png", "retina.jpg",
    "rocket.jpg", "text.png",
]
MPL_DATA = "/usr/share/matplotlib/mpl-data/sample_data"
XPLANET = "/usr/share/xplanet/images"
R_MANUALS = "/usr/share/R/doc/manual"
R_PDFS = ["R-FAQ.pdf", "R-admin.pdf", "R-data.pdf", "R-exts.pdf", "R-intro.pdf",
          "R-ints.pdf", "R-lang.pdf", "refman.pdf"]
IMAGE_EXTENSIONS = (".jpg", ".jpeg", ".png", ".webp")


# ---------------------------------------------------------------- requirements

def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.endswith(" installed")


def check_requirements(which):
    wanted = SKIMAGE_PACKAGES if which == "skimage" else REQUIRED_PACKAGES
    missing = [p for p in wanted if not installed(p)]
    if missing:
        sys.exit("probe_corpus.py: missing Debian packages: " + " ".join(missing)
                 + "\n  apt-get install " + " ".join(missing))
    if which == "skimage":
        return
    for tool in ("pdftoppm", "pdfinfo"):
        if shutil.which(tool) is None:
            sys.exit(f"probe_corpus.py: {tool} is missing: apt-get install poppler-utils")


def package_files(package):
    """The image files that `package` installed, sorted."""
    out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True,
                         check=True).stdout.split("\n")
    return sorted(p for p in out if p.lower().endswith(IMAGE_EXTENSIONS) and os.path.isfile(p))


# --------------------------------------------------------------------- sources
# A source is described by a small dict {"path", "package", "kind", ...} and
# loaded by load_source into a 2-D array: uint8 for 8-bit pictures, float32 in
# 0..1 for the real data of more than 8 bits.

def largest_per_group(paths, key):
    """One path of each group (the largest file): several sizes of one picture
    count as one source."""
    best = {}
    for path in paths:
        group = key(path)
        if group not in best or os.path.getsize(path) > os.path.getsize(best[group]):
            best[group] = path
    return sorted(best.values())


def picture_stem(path):
    """`Elephants_3840x2160.jpg` and `Elephants.jpg` are one picture."""
    stem = os.path.splitext(os.path.basename(path))[0]
    parts = stem.rsplit("_", 1)
    if len(parts) == 2 and "x" in parts[1] and parts[1].replace("x", "").isdigit():
        stem = parts[0]
    return os.path.join(os.path.dirname(path), stem)


def picture_sources(which):
    sources = []

    def add(package, paths):
        sources.extend({"path": p, "package": package, "kind": "photo"} for p in paths)

    add("python3-skimage", [os.path.join(SKIMAGE_DATA, n) for n in SKIMAGE_NAMES])
    if which == "skimage":
        return sources
    add("python-matplotlib-data", [os.path.join(MPL_DATA, "grace_hopper.jpg")])
    sources.append({"path": os.path.join(MPL_DATA, "s1045.ima.gz"),
                    "package": "python-matplotlib-data", "kind": "mri"})
    for name in ("jacksboro_fault_dem.npz", "topobathy.npz"):
        sources.append({"path": os.path.join(MPL_DATA, name),
                        "package": "python-matplotlib-data", "kind": "real16"})
    add("gnome-backgrounds", [p for p in package_files("gnome-backgrounds") if p.endswith("-l.webp")])
    add("mate-backgrounds", largest_per_group(package_files("mate-backgrounds"), picture_stem))
    plasma = [p for p in package_files("plasma-workspace-wallpapers") if "/contents/images/" in p]
    add("plasma-workspace-wallpapers",
        largest_per_group(plasma, lambda p: p.split("/contents/")[0]))
    for package in ("ukui-wallpapers", "lomiri-wallpapers", "lomiri-wallpapers-16.04",
                    "lomiri-wallpapers-20.04"):
        add(package, package_files(package))
    add("sway-backgrounds", largest_per_group(package_files("sway-backgrounds"), lambda p: "sway"))
    add("xplanet-images", [os.path.join(XPLANET, n) for n in ("earth.jpg", "night.jpg")])
    return sources


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise RuntimeError(f"pdfinfo gives no page count for {path}")


def scan_sources():
    """Three pages of every manual: the title page and two from the body."""
    sources = []
    for name in R_PDFS:
        path = os.path.join(R_MANUALS, name)
        pages = pdf_pages(path)
        for page in sorted({1, max(1, pages * 35 // 100), max(1, pages * 70 // 100)}):
            sources.append({"path": path, "page": page, "package": "r-doc-pdf", "kind": "scan"})
    return sources


def source_name(source):
    if "page" in source:
        return f"{source['path']}#page={source['page']}"
    return source["path"]


def luma(image):
    """8-bit luma of any Pillow image; transparent parts laid on black."""
    if image.mode in ("RGBA", "LA", "PA") or (image.mode == "P" and "transparency" in image.info):
        image = image.convert("RGBA")
        rgba = np.asarray(image, dtype=np.float32)
        rgb = rgba[..., :3] * (rgba[..., 3:4] / 255.0)
    elif image.mode in ("L", "1", "P", "RGB", "CMYK", "YCbCr"):
        if image.mode in ("L", "1"):
            return np.asarray(image.convert("L"), dtype=np.uint8)
        rgb = np.asarray(image.convert("RGB"), dtype=np.float32)
    else:
        raise ValueError(f"unexpected image mode {image.mode}")
    gray = rgb @ np.array([0.299, 0.587, 0.114], dtype=np.float32)
    return np.clip(np.rint(gray), 0, 255).astype(np.uint8)


def cap_size(array):
    """Shrinks a source whose long side exceeds SOURCE_CAP."""
    long_side = max(array.shape)
    if long_side <= SOURCE_CAP:
        return array
    scale = SOURCE_CAP / long_side
    size = (max(1, round(array.shape[1] * scale)), max(1, round(array.shape[0] * scale)))
    if array.dtype == np.uint8:
        return np.asarray(Image.fromarray(array).resize(size, Image.LANCZOS))
    resized = np.asarray(Image.fromarray(array).resize(size, Image.BILINEAR))
    return np.clip(resized, 0.0, 1.0).astype(np.float32)


def load_real16(path):
    """An elevation grid, scaled from its minimum to its maximum into 0..1."""
    with np.load(path) as data:
        grid = data["elevation"] if "elevation" in data.files else data["topo"]
    grid = grid.astype(np.float64)
    grid = (grid - grid.min()) / max(grid.max() - grid.min(), 1e-9)
    return grid.astype(np.float32)


def load_source(source):
    path = source["path"]
    if source["kind"] == "real16":
        array = load_real16(path)
    elif source["kind"] == "mri":
        # 256 x 256 little-endian 16-bit samples, each an 8-bit value times 256.
        raw = np.frombuffer(gzip.open(path).read(), dtype="<u2").reshape(256, 256)
        array = (raw >> 8).astype(np.uint8)
    elif source["kind"] == "scan":
        page = subprocess.run(["pdftoppm", "-gray", "-r", "200", "-f", str(source["page"]),
                               "-l", str(source["page"]), "-singlefile", path],
                              capture_output=True, check=True).stdout
        array = luma(Image.open(io.BytesIO(page)))
    else:
        with Image.open(path) as image:
            image.load()
            array = luma(image)
    return cap_size(array)


def load_all_sources(which, jobs):
    """Every usable source with its array, in a fixed order."""
    sources = picture_sources(which)
    if which != "skimage":
        sources += scan_sources()
    with multiprocessing.get_context("fork").Pool(jobs) as pool:
        arrays = pool.map(load_source, sources, chunksize=1)
    usable = []
    for source, array in zip(sources, arrays):
        spread = float(array.std()) * (255.0 if array.dtype != np.uint8 else 1.0)
        if spread < 4.0 or min(array.shape) < 16:
            continue
        source["array"] = array
        source["name"] = source_name(source)
        usable.append(source)
    return usable


# ------------------------------------------------------------- random choices

def log_uniform_int(rng, low, high):
    """An integer from low to high inclusive, as likely in every octave."""
    if high <= low:
        return low
    return min(high, int(math.exp(rng.uniform(math.log(low), math.log(high + 1)))))


def clamp(value, low, high):
    return max(low, min(high, value))


# ------------------------------------------------------------------- rendering

def crop_resize(source, height, width, rng):
    """A random part of the source with the target's aspect, resized to it, as
    float32 in 0..1."""
    array = source["array"]
    sh, sw = array.shape
    aspect = width / height
    crop_w = min(sw, sh * aspect)
    crop_h = crop_w / aspect
    # A smaller part of a large source keeps detail; a larger one keeps scenes.
    fraction = rng.uniform(0.3, 1.0)
    crop_w = max(crop_w * fraction, min(crop_w, 4.0))
    crop_h = max(crop_h * fraction, min(crop_h, 4.0))
    x0 = rng.uniform(0, sw - crop_w)
    y0 = rng.uniform(0, sh - crop_h)
    # Only the part needed (with a margin for the filter) is turned into floats.
    left, top = max(0, int(x0) - 4), max(0, int(y0) - 4)
    right, bottom = min(sw, int(math.ceil(x0 + crop_w)) + 4), min(sh, int(math.ceil(y0 + crop_h)) + 4)
    part = array[top:bottom, left:right].astype(np.float32)
    if array.dtype == np.uint8:
        part /= 255.0
    box = (x0 - left, y0 - top, x0 - left + crop_w, y0 - top + crop_h)
    resample = [Image.BILINEAR, Image.BICUBIC, Image.LANCZOS][int(rng.integers(3))]
    out = np.asarray(Image.fromarray(part).resize((width, height), resample, box=box))
    return np.clip(out, 0.0, 1.0)


def split(length, pieces):
    """`pieces` near-equal integer lengths adding up to `length`."""
    base, extra = divmod(length, pieces)
    return [base + (1 if i < extra else 0) for i in range(pieces)]


def render(source, height, width, rng):
    """An image of the source at the target size. A very tall or very wide
    target is a strip of several cuts, as a line scanner would make, rather
    than one picture stretched beyond recognition."""
    if height > 3 * width:
        tiles = [crop_resize(source, h, width, rng) for h in split(height, math.ceil(height / (2 * width)))]
        return np.concatenate(tiles, axis=0)
    if width > 3 * height:
        tiles = [crop_resize(source, height, w, rng) for w in split(width, math.ceil(width / (2 * height)))]
        return np.concatenate(tiles, axis=1)
    return crop_resize(source, height, width, rng)


def scanner_effects(image, rng):
    """Paper tone, a little dark offset and noise, as a flatbed scanner gives."""
    tone = rng.uniform(0.86, 0.97)
    floor = rng.uniform(0.0, 0.05)
    noisy = floor + (tone - floor) * image + rng.normal(0.0, rng.uniform(0.003, 0.012), image.shape)
    return np.clip(noisy, 0.0, 1.0).astype(np.float32)


def quantize(image, bits, sample_kind, rng):
    """Samples of the image: 8-bit, or 16-bit words holding `bits` significant
    bits; "lownoise" keeps the image in the high byte and noise in the low."""
    if bits == 8:
        return np.rint(image * 255.0).astype(np.uint8)
    if sample_kind == "lownoise":
        high = np.rint(image * 255.0).astype(np.uint16)
        return (high << 8) | rng.integers(0, 256, image.shape, dtype=np.uint16)
    return np.rint(image * float((1 << bits) - 1)).astype(np.uint16)


# --------------------------------------------------------------------- headers

def text_header_lines(layout, rng):
    mentions_size = bool(rng.integers(2))
    lines = []
    if rng.integers(2):
        lines.append("# raw frame export")
    if mentions_size:
        lines += [f"width={layout['width']}", f"height={layout['height']}",
                  f"bits={layout['bits']}", f"bytes_per_sample={layout['bpp']}"]
        if layout["bpp"] == 2:
            lines.append("byte_order=" + ("little" if layout["littleendian"] else "big"))
        lines.append(f"header_bytes={layout['headerskip']}")
    lines += [
        f"instrument=CAM-{int(rng.integers(100, 999))}",
        f"date=20{int(rng.integers(10, 25)):02d}-{int(rng.integers(1, 13)):02d}-{int(rng.integers(1, 29)):02d}"
        f"T{int(rng.integers(24)):02d}:{int(rng.integers(60)):02d}:{int(rng.integers(60)):02d}",
        f"exposure_ms={rng.uniform(0.1, 2000):.3f}",
        f"gain={int(rng.integers(1, 16))}",
        f"temperature_c={rng.uniform(-40, 30):.1f}",
        f"operator=user{int(rng.integers(1, 50))}",
        f"frame={int(rng.integers(0, 100000))}",
    ]
    return lines, mentions_size


def text_header(length, layout, rng):
    """key=value lines, cut at a line to fit, then padded with NULs, spaces or
    newlines up to `length`."""
    lines, mentions_size = text_header_lines(layout, rng)
    separator = "\r\n" if rng.integers(4) == 0 else "\n"
    text = ""
    for line in lines:
        if len(text) + len(line) + len(separator) > length:
            break
        text += line + separator
    filler = [b"\0", b" ", b"\n"][int(rng.integers(3))]
    return text.encode("ascii") + filler * (length - len(text)), mentions_size


def header_length(rng):
    """Common sizes of file formats and arbitrary ones, odd ones included."""
    if rng.uniform() < 0.3:
        return int(rng.choice([32, 64, 128, 256, 512, 1024, 2048, 4096, 8192]))
    return log_uniform_int(rng, 1, 8192)


def make_header(layout, rng):
    length, kind = layout["headerskip"], layout["header_kind"]
    if kind == "none":
        return b"", False
    if kind == "zeros":
        return bytes(length), False
    if kind == "random":
        return rng.bytes(length), False
    return text_header(length, layout, rng)


# ------------------------------------------------------------------ raster files

# (share up to here, bits, bpp, sample kind): 8-bit about 40 %, the rest
# 16-bit words.
SAMPLE_KINDS = [
    (0.40, 8, 1, "8bit"),
    (0.52, 10, 2, "scaled"),
    (0.64, 12, 2, "scaled"),
    (0.76, 14, 2, "scaled"),
    (0.87, 16, 2, "smooth"),
    (0.95, 16, 2, "lownoise"),
    (1.00, 16, 2, "real16"),
]


def choose_bits(rng):
    """(bits, bpp, sample kind), drawn by the shares of SAMPLE_KINDS."""
    u = rng.uniform()
    for share, bits, bpp, kind in SAMPLE_KINDS:
        if u < share:
            return bits, bpp, kind
    return SAMPLE_KINDS[-1][1:]


def choose_layout(index, roles, rng):
    """Every number of one raster file but its pixels."""
    bits, bpp, sample_kind = choose_bits(rng)
    big = "big" in roles
    if "narrow" in roles:
        width = MIN_SIDE
    elif big:
        width = log_uniform_int(rng, 512, MAX_WIDTH)
    else:
        width = log_uniform_int(rng, MIN_SIDE, MAX_WIDTH)

    header_kind = "none" if rng.uniform() < 1 / 3 else str(rng.choice(["zeros", "random", "text"]))
    headerskip = 0 if header_kind == "none" else header_length(rng)

    if "ambiguous" in roles:
        rowskip, padding_kind = int(rng.integers(1, 17)), "zeros"
    elif rng.uniform() < 1 / 3:
        rowskip, padding_kind = 0, "none"
    else:
        rowskip, padding_kind = int(rng.integers(1, 17)), str(rng.choice(["zeros", "random"]))
    omitted = rowskip > 0 and rng.uniform() < 0.10

    stride = width * bpp + rowskip
    if big:
        target = int(rng.uniform(PROBE_READ_LIMIT + 64 * 1024, MAX_FILE))
        height = (target - headerskip + (rowskip if omitted else 0)) // stride
    elif "short" in roles:
        height = MIN_SIDE
    else:
        fit = (PROBE_READ_LIMIT - headerskip) // stride
        height = log_uniform_int(rng, MIN_SIDE, max(MIN_SIDE, min(fit, MAX_ROWS_NORMAL)))
    height = max(height, MIN_SIDE)

    border = None
    if "border" in roles:
        columns = int(rng.integers(1, min(16, width // 4) + 1))
        value = 0 if "ambiguous" in roles or rng.integers(2) else (1 << bits) - 1
        border = {"columns": columns, "value": value}

    return {
        "file": f"{index:05d}.raw", "noise": False, "width": width, "height": height,
        "bpp": bpp, "littleendian": bool(bpp == 2 and rng.integers(2)),
        "headerskip": headerskip, "rowskip": rowskip, "last_padding_omitted": bool(omitted),
        "bits": bits, "sample_kind": sample_kind, "header_kind": header_kind,
        "padding_kind": padding_kind, "border": border,
    }


def pick_source(sources, sample_kind, rng):
    """real16 files come from the sources of more than 8 bits, the rest from any
    8-bit one; without such sources, real16 files too come from 8-bit ones."""
    wanted = [s for s in sources if (s["kind"] == "real16") == (sample_kind == "real16")]
    if not wanted:
        wanted = sources
    return wanted[int(rng.integers(len(wanted)))]


def raster_bytes(samples, layout, rng):
    """The rows of the file: samples in the byte order, then padding."""
    height, width = samples.shape
    bpp, rowskip = layout["bpp"], layout["rowskip"]
    if bpp == 2:
        samples = samples.astype("<u2" if layout["littleendian"] else ">u2")
    rows = np.zeros((height, width * bpp + rowskip), dtype=np.uint8)
    rows[:, : width * bpp] = samples.view(np.uint8).reshape(height, width * bpp)
    if layout["padding_kind"] == "random":
        rows[:, width * bpp:] = rng.integers(0, 256, (height, rowskip), dtype=np.uint8)
    data = rows.reshape(-1)
    if layout["last_padding_omitted"]:
        data = data[: data.size - rowskip]
    return data


def make_raster(index, roles, sources, outdir, rng):
    layout = choose_layout(index, roles, rng)
    # A flat crop (a blank stretch of a page, a clear sky) says nothing about
    # its layout: another cut is drawn instead.
    for attempt in range(FLAT_ATTEMPTS):
        source = pick_source(sources, layout["sample_kind"], rng)
        image = render(source, layout["height"], layout["width"], rng)
        if float(image.std()) >= FLAT_SPREAD:
            break
    scanned = source["kind"] == "scan" and bool(rng.integers(2))
    if scanned:
        image = scanner_effects(image, rng)
    samples = quantize(image, layout["bits"], layout["sample_kind"], rng)
    if layout["border"]:
        samples[:, -layout["border"]["columns"]:] = layout["border"]["value"]
    header, mentions_size = make_header(layout, rng)
    data = raster_bytes(samples, layout, rng)
    path = os.path.join(outdir, layout["file"])
    with open(path, "wb") as out:
        out.write(header)
        out.write(data.tobytes())
    entry = {"file": layout["file"], "size": os.path.getsize(path)}
    entry.update(layout)
    entry.update(header_mentions_size=mentions_size, source=source["name"],
                 source_kind=source["kind"] + ("+scanner" if scanned else ""))
    return entry


# ------------------------------------------------------------------ noise files

def system_files(suffix):
    """The files ending in `suffix` of some required Python packages, sorted."""
    found = []
    for package in ("numpy", "scipy", "skimage", "matplotlib", "PIL"):
        root = os.path.join("/usr/lib/python3/dist-packages", package)
        for directory, dirs, files in os.walk(root):
            dirs.sort()
            found += [os.path.join(directory, f) for f in sorted(files) if f.endswith(suffix)]
    return found


def compressed_noise(kind, size, rng):
    """A gzip or xz stream of system files, cut to `size` bytes."""
    files = system_files(".py" if rng.integers(2) else ".so")
    if kind == "gzip":
        compressor = zlib.compressobj(int(rng.integers(1, 10)), zlib.DEFLATED, 31)
    else:
        compressor = lzma.LZMACompressor(format=lzma.FORMAT_XZ, preset=int(rng.choice([0, 1, 3])))
    chunks, produced, at = [], 0, int(rng.integers(len(files)))
    for step in range(100000):
        if produced >= size:
            break
        with open(files[(at + step) % len(files)], "rb") as handle:
            chunk = compressor.compress(handle.read())
        chunks.append(chunk)
        produced += len(chunk)
    chunks.append(compressor.flush())
    return b"".join(chunks)[:size]


def encoded_noise(kind, size, sources, rng):
    """A JPEG or PNG file of a real image, of roughly `size` bytes."""
    pictures = [s for s in sources if s["kind"] != "real16"]
    source = pictures[int(rng.integers(len(pictures)))]
    quality = int(rng.integers(40, 96))
    bits_per_pixel = 1.5 if kind == "jpeg" else 5.0
    pixels = size * 8 / bits_per_pixel
    data = b""
    # The size of an encoded image is known only afterwards: aim, then correct.
    for attempt in range(12):
        width = clamp(int(math.sqrt(pixels * 4 / 3)), 16, 8000)
        height = clamp(int(pixels / width), 16, 8000)
        image = Image.fromarray(np.rint(render(source, height, width, rng) * 255).astype(np.uint8))
        buffer = io.BytesIO()
        if kind == "jpeg":
            image.save(buffer, "JPEG", quality=quality)
        else:
            image.save(buffer, "PNG", compress_level=int(rng.integers(1, 10)))
        data = buffer.getvalue()
        if 4 * 1024 <= len(data) <= 8 * MIB and 0.7 * size <= len(data) <= 1.3 * size:
            break
        pixels *= size / max(len(data), 1)
    return data


def make_noise(index, sources, outdir, rng):
    kind = str(rng.choice(["random", "gzip", "xz", "jpeg", "png"]))
    size = log_uniform_int(rng, 4 * 1024, 8 * MIB)
    if kind == "random":
        data = rng.bytes(size)
    elif kind in ("gzip", "xz"):
        data = compressed_noise(kind, size, rng)
    else:
        data = encoded_noise(kind, size, sources, rng)
    name = f"{index:05d}.raw"
    with open(os.path.join(outdir, name), "wb") as out:
        out.write(data)
    return {"file": name, "size": len(data), "noise": True, "kind": kind}


# ----------------------------------------------------------------- the corpus

def assign_roles(count, seed):
    """Which files are noise, larger than 16 MiB, bordered and so on. Drawn as
    fixed shares rather than per file, so that every pitfall occurs often
    enough to measure whatever the seed."""
    rng = np.random.default_rng([seed, 0])
    order = rng.permutation(count)
    n_noise = round(count * 0.10)
    noise = set(order[:n_noise].tolist())
    raster = order[n_noise:].tolist()
    rng.shuffle(raster)
    roles = {i: set() for i in range(count)}
    for i in noise:
        roles[i].add("noise")
    shares = [("big", 0.05), ("border", 0.06), ("narrow", 0.03), ("short", 0.03)]
    for role, share in shares:
        # At least one of each in a corpus of ten raster files or more.
        wanted = max(1 if len(raster) >= 10 else 0, round(len(raster) * share))
        for i in rng.choice(raster, size=min(len(raster), wanted), replace=False) if raster else []:
            roles[int(i)].add(role)
    bordered = sorted(i for i in raster if "border" in roles[i])
    for i in bordered[::2]:
        roles[i].add("ambiguous")
    for i in raster:
        if "big" in roles[i]:
            roles[i] -= {"narrow", "short"}
    return roles


SOURCES = []      # filled before the worker processes fork, shared by them
ROLES = {}
SETTINGS = {}


def make_file(index):
    rng = np.random.default_rng([SETTINGS["seed"], 1, index])
    if "noise" in ROLES[index]:
        return make_noise(index, SOURCES, SETTINGS["outdir"], rng)
    return make_raster(index, ROLES[index], SOURCES, SETTINGS["outdir"], rng)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--sources", choices=["all", "skimage"], default="all",
                        help="skimage: only scikit-image's pictures, which need only "
                             + " ".join(SKIMAGE_PACKAGES))
    parser.add_argument("--list-sources", action="store_true",
                        help="print the source images and exit")
    args = parser.parse_args()
    check_requirements(args.sources)

    SOURCES.extend(load_all_sources(args.sources, args.jobs))
    if args.list_sources:
        for source in SOURCES:
            print(f"{source['package']:30} {source['kind']:7} {source['array'].shape[1]:5} x "
                  f"{source['array'].shape[0]:<5} {source['name']}")
        print(f"{len(SOURCES)} sources")
        return

    os.makedirs(args.outdir, exist_ok=True)
    ROLES.update(assign_roles(args.count, args.seed))
    SETTINGS.update(seed=args.seed, outdir=args.outdir)
    with multiprocessing.get_context("fork").Pool(args.jobs) as pool:
        entries = []
        for done, entry in enumerate(pool.imap(make_file, range(args.count), chunksize=1), 1):
            entries.append(entry)
            if done % 100 == 0 or done == args.count:
                print(f"{done}/{args.count} files", file=sys.stderr)
    manifest = {
        "seed": args.seed, "count": args.count,
        "sources": sorted({s["name"] for s in SOURCES}),
        "files": entries,
    }
    with open(os.path.join(args.outdir, "manifest.json"), "w") as out:
        json.dump(manifest, out, indent=1)
    total = sum(e["size"] for e in entries)
    print(f"wrote {args.count} files, {total / MIB:.0f} MiB, from {len(SOURCES)} sources, "
          f"to {args.outdir}", file=sys.stderr)


if __name__ == "__main__":
    main()
