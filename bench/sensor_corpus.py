#!/usr/bin/python3
"""Makes a corpus of sensor dumps, volumes, headerless frames and other hard
raw files with known layouts, to score gravlin-probe (bench/sensor_accuracy.py).

Usage: /usr/bin/python3 bench/sensor_corpus.py OUTDIR [--count N] [--seed S] [--jobs J]
                                               [--max-bytes B] [--noise-count K]

Kinds of file (N, default 100, scales every kind but noise):
  mosaic      a colour sensor's dump: a cut of one of scikit-image's colour
              pictures, resized to an even width and height, made linear
              (half of them) and white-balanced as a sensor sees it, then one
              sample a site through a 2 x 2 colour filter (RGGB, BGGR, GRBG,
              GBRG, in turn), 8-bit or 10 to 16 bits in either byte order,
              with a black level and read noise above 8 bits; 2N files
  volume      slices of one size back to back, as written raw from the real
              3-D and multi-frame data that nibabel, astropy and scikit-image
              ship (NIfTI, AFNI BRIK, PAR/REC, FITS extensions, a multi-page
              TIFF), a random run of 2 slices or more; N/2
  frame       one frame of a real file's pixel data (the packages' own test
              files, 2-D or one slice of a volume), dumped without its header;
              N
  short       a photograph of 2 to 99 rows; N/2
  black_rows  a header of zeros, then an image whose first 1 to 16 rows are
              black; N/2
  x257        16-bit samples made from 8-bit ones (v x 257); N/2
  rows        one row, or 2 to 8, of a photograph or a ramp, no header; N/2
  trailing    a photograph, then bytes after it: zeros to a block's end
              (512 B to 64 KiB), a text trailer, or a directory of 12-byte
              entries as a format's index; N/2
  noise       random bytes of 300, 500 and 1000 bytes, 4 KiB, 64 KiB, 1 MiB
              and 4 MB (4000000 bytes), K files of each size below 1 MiB
              (default 40), K/4 of 1 MiB and K/8 of 4 MB (at least 2 each)
Every image kind is stored in the layouts that bench/probe_corpus.py draws
(header of 0 to 8 KiB of zeros, noise or text; 0 to 16 bytes of padding a
row, zeros or noise, the last row's sometimes missing; byte order), except
where the kind says otherwise (frame and rows: no header; rows: no padding;
black_rows: a header of zeros). Files up to B bytes (default 8 MiB); flat
cuts are drawn again. The same bytes for the same seed, counts and packages.

OUTDIR/manifest.json is {"seed", "count", "files": [entry, ...]}; an entry has
file, size, kind and source, and for images width, height (one slice),
slices, bpp, littleendian, headerskip, rowskip, last_padding_omitted, bits,
header_kind, padding_kind and trailing (bytes after the last row's padding);
a mosaic's entry has cfa (RGGB, BGGR, GRBG or GBRG: the colours of the
image's first two rows, two sites each), green ("RGGB or BGGR" or "GRBG
or GBRG"), linear (gamma undone) and gains (red, green, blue); a
black_rows entry has black_rows; a trailing file's has trailing_kind; a noise entry has size and
noise (true). The truth is the layout: width x (height * slices) samples.

Debian packages needed (apt-get install ...):
  python3-numpy python3-pil python3-skimage python3-astropy python3-nibabel
  python3-pydicom python3-tifffile
"""

import argparse
import json
import multiprocessing
import os
import sys
import warnings

try:
    import numpy as np
    from PIL import Image
    import nibabel
    import tifffile
    from astropy.io import fits
except ImportError as error:
    sys.exit(f"sensor_corpus.py: {error.name} is missing: apt-get install python3-numpy "
             "python3-pil python3-skimage python3-astropy python3-nibabel python3-pydicom "
             "python3-tifffile (and run the script with /usr/bin/python3)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import probe_corpus as pc  # noqa: E402
import real_corpus as rc  # noqa: E402

warnings.simplefilter("ignore")

MIB = 1024 * 1024
COLOUR_PICTURES = ["astronaut.png", "chelsea.png", "coffee.png", "hubble_deep_field.jpg", "ihc.png",
                   "motorcycle_left.png", "motorcycle_right.png", "retina.jpg", "rocket.jpg"]
# Which colour (0 red, 1 green, 2 blue) each filter puts at (row % 2, column % 2).
CFA = {"RGGB": ((0, 1), (1, 2)), "BGGR": ((2, 1), (1, 0)),
       "GRBG": ((1, 0), (2, 1)), "GBRG": ((1, 2), (0, 1))}
GREEN_DIAGONAL = {"RGGB": "RGGB or BGGR", "BGGR": "RGGB or BGGR",
                  "GRBG": "GRBG or GBRG", "GBRG": "GRBG or GBRG"}
NOISE_SIZES = [300, 500, 1000, 4096, 65536, MIB, 4000000]
NIBABEL_VOLUMES = ["anatomical.nii", "example4d.nii.gz", "example4d+orig.BRIK.gz",
                   "example_nifti2.nii.gz", "functional.nii", "phantom_EPI_asc_CLEAR_2_1.PAR",
                   "phantom_varscale.PAR", "scaled+tlrc.BRIK", "standard.nii.gz"]
# FITS files whose image extensions are slices of one size.
FITS_VOLUMES = [os.path.join(rc.FITS_DATA, "test0.fits"), os.path.join(rc.FITS_DATA, "test1.fits"),
                os.path.join(rc.FITS_DATA, "o4sp040b0_raw.fits"),
                os.path.join(pc.SKIMAGE_DATA, "multi.fits")]
TIFF_VOLUMES = [os.path.join(pc.SKIMAGE_DATA, "multipage.tif"),
                os.path.join(pc.SKIMAGE_DATA, "_blobs_3d_fiji_skeleton.tif")]
MIN_SLICES = 2


# --------------------------------------------------------------------- sources

def load_colour_pictures():
    pictures = []
    for name in COLOUR_PICTURES:
        with Image.open(os.path.join(pc.SKIMAGE_DATA, name)) as image:
            pictures.append((name, np.asarray(image.convert("RGB"), dtype=np.float32) / 255.0))
    return pictures


def as_stored(volume):
    """Integer samples of at most 16 bits as a file stores them, or None: the
    raw dump keeps a signed type's two's complement bytes."""
    if volume.dtype.kind not in "iu":
        return None
    if volume.dtype.itemsize > 2:
        # Real 32-bit containers of small values (a BRIK's shorts read as ints)
        # are stored in 16 bits when every value fits.
        if volume.min() < -32768 or volume.max() > 65535:
            return None
        volume = volume.astype(np.int16 if volume.min() < 0 else np.uint16)
    return np.ascontiguousarray(volume.astype(volume.dtype.newbyteorder("=")))


def nibabel_slices(path):
    data = np.asanyarray(nibabel.load(path).dataobj.get_unscaled())
    while data.ndim > 3:
        data = data.reshape(data.shape[:2] + (-1,), order="F")
    # [i, j, k] with i the fastest in the file: a slice's rows are its j.
    return np.transpose(data, (2, 1, 0))


def fits_slices(path):
    with fits.open(path, do_not_scale_image_data=True, memmap=False) as hdul:
        planes = [np.array(h.data) for h in hdul if h.is_image and h.data is not None
                  and h.data.ndim == 2]
    shapes = {p.shape for p in planes}
    if len(shapes) != 1:
        raise ValueError(f"image extensions of several shapes {sorted(shapes)}")
    return np.stack(planes)


def load_volumes():
    """(name, slices x height x width stored samples) of every real volume."""
    found = []
    loaders = ([(os.path.join(rc.NIBABEL_DATA, n), nibabel_slices) for n in NIBABEL_VOLUMES]
               + [(p, fits_slices) for p in FITS_VOLUMES] + [(p, tifffile.imread) for p in TIFF_VOLUMES])
    for path, loader in loaders:
        try:
            volume = as_stored(np.asarray(loader(path)))
        except Exception as error:  # a reader that cannot make sense of a file: no volume
            print(f"sensor_corpus.py: left out {path}: {type(error).__name__}: {error}",
                  file=sys.stderr)
            continue
        if volume is None or volume.ndim != 3 or volume.shape[0] < MIN_SLICES:
            continue
        found.append((path, volume))
    return found


def load_frames(volumes):
    """Two lists of (name, height x width stored samples), flat ones left out:
    the frames of the shipped files that real_corpus.py scores as images, and
    the volumes' slices."""
    shipped, slices = [], []
    for path, fmt, _, why_of in rc.shipped_files():
        try:
            if why_of(path) is not None:
                continue
            samples = as_stored(rc.READERS[fmt](path))
        except Exception:  # noqa: BLE001 - no image to take from this file
            continue
        if samples is not None:
            shipped += [(f"{path}#{i}", s) for i, s in enumerate(samples)]
    for path, volume in volumes:
        slices += [(f"{path}#{i}", s) for i, s in enumerate(volume)]
    return [[(name, frame) for name, frame in frames
             if float(frame.astype(np.float64).std()) >= 1.0 and min(frame.shape) >= 2]
            for frames in (shipped, slices)]


# --------------------------------------------------------------------- layouts

def draw_layout(rng, bits, bpp, header=True, padding=True, even=False, max_bytes=8 * MIB,
                width=None, rows=None, slices=1):
    """The layout numbers of one file, drawn as bench/probe_corpus.py draws
    them: width (log-uniform, 32 to 4000) and height, header, padding."""
    header_kind = "none" if not header or rng.uniform() < 1 / 3 else \
        str(rng.choice(["zeros", "random", "text"]))
    headerskip = 0 if header_kind == "none" else pc.header_length(rng)
    if not padding or rng.uniform() < 1 / 3:
        rowskip, padding_kind = 0, "none"
    else:
        rowskip, padding_kind = int(rng.integers(1, 17)), str(rng.choice(["zeros", "random"]))
    omitted = rowskip > 0 and rng.uniform() < 0.10
    if width is None:
        width = pc.log_uniform_int(rng, pc.MIN_SIDE, pc.MAX_WIDTH)
    stride = width * bpp + rowskip
    if rows is None:
        fit = max(pc.MIN_SIDE, (max_bytes - headerskip) // stride // slices)
        rows = pc.log_uniform_int(rng, pc.MIN_SIDE, min(fit, pc.MAX_ROWS_NORMAL))
    if even:
        width, rows = width + width % 2, rows + rows % 2
    return {"width": int(width), "height": int(rows), "slices": int(slices), "bpp": bpp,
            "littleendian": bool(bpp == 2 and rng.integers(2)), "headerskip": int(headerskip),
            "rowskip": rowskip, "last_padding_omitted": bool(omitted), "bits": int(bits),
            "header_kind": header_kind, "padding_kind": padding_kind, "trailing": 0}


def stored_bytes(samples, layout, rng):
    """Header and rows of the file: probe_corpus.py's own pieces."""
    header, _ = pc.make_header(layout, rng)
    unsigned = samples.view(np.uint8 if samples.dtype.itemsize == 1 else np.uint16)
    return header + pc.raster_bytes(unsigned, layout, rng).tobytes()


def photo_cut(rng, height, width):
    """A cut of one of scikit-image's pictures, in 0..1; flat ones drawn again."""
    for attempt in range(pc.FLAT_ATTEMPTS):
        source = PHOTOS[int(rng.integers(len(PHOTOS)))]
        image = pc.render(source, height, width, rng)
        if float(image.std()) >= pc.FLAT_SPREAD:
            break
    return source["name"], image


def photo_band(rng, height, width):
    """A photograph of few rows: a band of a cut with fewer than three columns
    a row, so that a wide strip is not pieced from slivers."""
    cut = max(height, min(width // 2, 1024))
    if cut == height:
        return photo_cut(rng, height, width)
    name, image = photo_cut(rng, cut, width)
    first = int(rng.integers(0, cut - height + 1))
    return name, image[first:first + height]


def photo_samples(rng, layout):
    """8-bit or 16-bit samples of a photograph at the layout's size."""
    name, image = photo_band(rng, layout["height"], layout["width"])
    top = (1 << layout["bits"]) - 1
    return name, np.rint(image * top).astype(np.uint8 if layout["bpp"] == 1 else np.uint16)


def photo_bits(rng):
    bits, bpp, _ = pc.choose_bits(rng)
    return bits, bpp


# ------------------------------------------------------------------- the kinds

def make_mosaic(rng, index, max_bytes):
    cfa = list(CFA)[index % 4]
    bits = 8 if rng.uniform() < 0.3 else int(rng.integers(10, 17))
    bpp = 1 if bits == 8 else 2
    layout = draw_layout(rng, bits, bpp, even=True, max_bytes=max_bytes)
    height, width = layout["height"], layout["width"]
    name, picture = PICTURES[int(rng.integers(len(PICTURES)))]
    channels = []
    for attempt in range(pc.FLAT_ATTEMPTS):
        source = {"array": picture[..., 0]}
        # One cut for the three channels: the same random draws for each.
        state = rng.bit_generator.state
        channels = []
        for c in range(3):
            rng.bit_generator.state = state
            source["array"] = picture[..., c]
            channels.append(pc.render(source, height, width, rng))
        if float(np.std(channels)) >= pc.FLAT_SPREAD:
            break
    rgb = np.stack(channels)
    linear = bool(rng.integers(2))
    if linear:
        rgb = rgb ** 2.2
    # A sensor sees red and blue weaker than green before white balance.
    gains = np.array([rng.uniform(0.4, 0.8), 1.0, rng.uniform(0.4, 0.8)], dtype=np.float32)
    rgb = rgb * gains[:, None, None]
    pattern = np.array(CFA[cfa])
    rows = np.arange(height)[:, None] % 2
    cols = np.arange(width)[None, :] % 2
    mosaic = np.take_along_axis(rgb, pattern[rows, cols][None], axis=0)[0]
    top = (1 << bits) - 1
    if bits > 8:
        black = rng.uniform(0.0, 0.06)
        mosaic = black + (1 - black) * mosaic + rng.normal(0, rng.uniform(0.3, 3.0) / top, mosaic.shape)
    samples = np.clip(np.rint(mosaic * top), 0, top).astype(np.uint8 if bpp == 1 else np.uint16)
    layout.update(cfa=cfa, green=GREEN_DIAGONAL[cfa], linear=linear,
                  gains=[round(float(g), 3) for g in gains])
    return name, layout, stored_bytes(samples, layout, rng)


def make_volume(rng, index, max_bytes):
    name, volume = VOLUMES[index % len(VOLUMES)]
    total, height, width = volume.shape
    bpp = volume.dtype.itemsize
    layout = draw_layout(rng, 8 * bpp, bpp, width=width, rows=height, max_bytes=max_bytes)
    fit = max(MIN_SLICES, (max_bytes - layout["headerskip"]) // (height * (width * bpp + layout["rowskip"])))
    slices = int(rng.integers(MIN_SLICES, min(total, fit) + 1))
    first = int(rng.integers(0, total - slices + 1))
    layout["slices"] = slices
    stack = volume[first:first + slices].reshape(slices * height, width)
    stored = dict(layout, height=slices * height)
    return f"{name}[{first}:{first + slices}]", layout, stored_bytes(stack, stored, rng)


def make_frame(rng, index, max_bytes):
    # Half from the shipped files, half slices of the volumes (which would
    # otherwise be most of the frames, being many and small).
    frames = FRAMES[index % 2] or FRAMES[0] or FRAMES[1]
    name, frame = frames[int(rng.integers(len(frames)))]
    bpp = frame.dtype.itemsize
    layout = draw_layout(rng, 8 * bpp, bpp, header=False, width=frame.shape[1], rows=frame.shape[0])
    return name, layout, stored_bytes(frame, layout, rng)


def make_short(rng, index, max_bytes):
    bits, bpp = photo_bits(rng)
    layout = draw_layout(rng, bits, bpp, rows=pc.log_uniform_int(rng, 2, 99), max_bytes=max_bytes)
    name, samples = photo_samples(rng, layout)
    return name, layout, stored_bytes(samples, layout, rng)


def make_black_rows(rng, index, max_bytes):
    bits, bpp = photo_bits(rng)
    layout = draw_layout(rng, bits, bpp, max_bytes=max_bytes)
    layout["header_kind"] = "zeros"
    layout["headerskip"] = pc.header_length(rng)
    black = min(layout["height"] - 1, int(rng.integers(1, 17)))
    layout["black_rows"] = black
    name, samples = photo_samples(rng, layout)
    samples[:black] = 0
    return name, layout, stored_bytes(samples, layout, rng)


def make_x257(rng, index, max_bytes):
    layout = draw_layout(rng, 16, 2, max_bytes=max_bytes)
    name, image = photo_band(rng, layout["height"], layout["width"])
    samples = np.rint(image * 255).astype(np.uint16) * 257
    return name, layout, stored_bytes(samples, layout, rng)


def make_rows(rng, index, max_bytes):
    bits, bpp = photo_bits(rng)
    rows = 1 if rng.uniform() < 0.4 else int(rng.integers(2, 9))
    width = pc.log_uniform_int(rng, 64, pc.MAX_WIDTH)
    layout = draw_layout(rng, bits, bpp, header=False, padding=False, width=width, rows=rows)
    if rng.uniform() < 0.25:
        # A ramp, as test patterns and calibration strips are.
        step = int(rng.choice([1, 1, 2, 4]))
        top = (1 << bits) - 1
        ramp = (np.arange(width) * step * (top + 1) // 256) % (top + 1)
        samples = np.tile(ramp, (rows, 1)).astype(np.uint8 if bpp == 1 else np.uint16)
        return "ramp", layout, stored_bytes(samples, layout, rng)
    name, samples = photo_samples(rng, layout)
    return name, layout, stored_bytes(samples, layout, rng)


def directory_bytes(rng, count):
    """A format's index after the data: a count, then 12-byte entries of a
    tag, a type, a count and an offset, then a next-directory offset."""
    entries = bytearray(int(count).to_bytes(2, "little"))
    tag = 254
    for _ in range(count):
        tag += int(rng.integers(1, 20))
        entries += tag.to_bytes(2, "little") + int(rng.choice([3, 4, 5])).to_bytes(2, "little")
        entries += int(rng.integers(1, 4)).to_bytes(4, "little")
        entries += int(rng.integers(0, 1 << 24)).to_bytes(4, "little")
    return bytes(entries + bytes(4))


def make_trailing(rng, index, max_bytes):
    bits, bpp = photo_bits(rng)
    layout = draw_layout(rng, bits, bpp, max_bytes=max_bytes)
    # A missing last padding is only ever at the very end of a file.
    layout["last_padding_omitted"] = False
    name, samples = photo_samples(rng, layout)
    data = stored_bytes(samples, layout, rng)
    kind = ["block", "trailer", "directory"][index % 3]
    if kind == "block":
        block = int(rng.choice([512, 4096, 65536]))
        tail = bytes(block - len(data) % block or block)
    elif kind == "trailer":
        lines, _ = pc.text_header_lines(layout, rng)
        tail = ("\n".join(lines) + "\n").encode("ascii")[: int(rng.integers(64, 2049))]
    else:
        tail = directory_bytes(rng, int(rng.integers(8, 25)))
    layout.update(trailing=len(tail), trailing_kind=kind)
    return name, layout, data + tail


KINDS = {"mosaic": make_mosaic, "volume": make_volume, "frame": make_frame, "short": make_short,
         "black_rows": make_black_rows, "x257": make_x257, "rows": make_rows,
         "trailing": make_trailing}
# Files of each kind per N of --count.
KIND_SHARES = {"mosaic": 2.0, "volume": 0.5, "frame": 1.0, "short": 0.5, "black_rows": 0.5,
               "x257": 0.5, "rows": 0.5, "trailing": 0.5}


def noise_counts(k):
    return {size: (k if size < MIB else max(2, k // 4 if size == MIB else k // 8))
            for size in NOISE_SIZES}


def plan(count, noise_count):
    jobs = []
    for kind, share in KIND_SHARES.items():
        jobs += [(kind, i) for i in range(max(1, round(count * share)))]
    for size, n in noise_counts(noise_count).items():
        jobs += [("noise", (size, i)) for i in range(n)]
    return jobs


# ----------------------------------------------------------------- the corpus

PHOTOS = []      # filled before the worker processes fork, shared by them
PICTURES = []
VOLUMES = []
FRAMES = []
SETTINGS = {}


def make_file(job):
    number, (kind, which) = job
    name = f"{number:05d}-{kind}.raw"
    path = os.path.join(SETTINGS["outdir"], name)
    if kind == "noise":
        size, seed = which
        data = np.random.default_rng([SETTINGS["seed"], 2, size, seed]).bytes(size)
        with open(path, "wb") as out:
            out.write(data)
        return {"file": name, "kind": "noise", "noise": True, "size": size, "source": "random"}
    rng = np.random.default_rng([SETTINGS["seed"], 1, number])
    source, layout, data = KINDS[kind](rng, which, SETTINGS["max_bytes"])
    with open(path, "wb") as out:
        out.write(data)
    entry = {"file": name, "kind": kind, "noise": False, "size": len(data), "source": source}
    entry.update(layout)
    return entry


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--count", type=int, default=100,
                        help="scale of the image kinds: 2N mosaics, N frames, N/2 of the others")
    parser.add_argument("--noise-count", type=int, default=40,
                        help="noise files of each size below 1 MiB (default 40)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--max-bytes", type=int, default=8 * MIB,
                        help="largest image file drawn (default 8 MiB)")
    args = parser.parse_args()
    pc.check_requirements("skimage")
    PHOTOS.extend(pc.load_all_sources("skimage", args.jobs))
    PICTURES.extend(load_colour_pictures())
    VOLUMES.extend(load_volumes())
    FRAMES.extend(load_frames(VOLUMES))
    if not VOLUMES or not FRAMES[0]:
        sys.exit("sensor_corpus.py: no real volume or frame found in the packages' test data: "
                 "apt-get install python3-nibabel python3-astropy python3-pydicom python3-tifffile")
    os.makedirs(args.outdir, exist_ok=True)
    SETTINGS.update(seed=args.seed, outdir=args.outdir, max_bytes=args.max_bytes)
    jobs = list(enumerate(plan(args.count, args.noise_count)))
    with multiprocessing.get_context("fork").Pool(args.jobs) as pool:
        entries = pool.map(make_file, jobs, chunksize=1)
    manifest = {"seed": args.seed, "count": args.count, "noise_count": args.noise_count,
                "files": entries}
    with open(os.path.join(args.outdir, "manifest.json"), "w") as out:
        json.dump(manifest, out, indent=1)
    total = sum(e["size"] for e in entries)
    print(f"wrote {len(entries)} files, {total / MIB:.0f} MiB ({len(VOLUMES)} real volumes, "
          f"{len(FRAMES[0])} shipped frames), to {args.outdir}", file=sys.stderr)


if __name__ == "__main__":
    main()
