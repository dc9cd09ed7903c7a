#!/usr/bin/python3
"""Makes a corpus of real image files that state their layout, to score gravlin-probe.

Usage: /usr/bin/python3 bench/real_corpus.py OUTDIR [--count N] [--seed S] [--jobs J]
                                             [--shipped all|none]

Score it with bench/real_accuracy.py (one command, after a release build):
  /usr/bin/python3 bench/real_corpus.py /tmp/real-corpus
  /usr/bin/python3 bench/real_accuracy.py /tmp/real-corpus

Every file is written by another program, never by this script's own hand,
and every file's truth is what that format's own reader reads back from it:
  shipped   the test files that Debian ships with python3-astropy
            (astropy/io/fits/tests/data), python3-nibabel (nibabel/tests/data),
            python3-pydicom (pydicom/data/test_files) and python3-skimage
            (skimage/data: FITS and TIFF), copied as they are;
  written   N files (default 300) made here from scikit-image's pictures
            (colour ones turned gray; crops resized to 8 to 2048 samples a
            side, up to about 4 MiB) by Pillow, ImageMagick (convert-im6.q16),
            ffmpeg, tifffile, tiffcp, nibabel, astropy and pydicom: PGM 8/16-bit;
            BMP 8-bit palette, bottom-up and top-down; TIFF 8/16-bit in both
            byte orders, in strips, with the directory before or after the data;
            NIfTI-1, NIfTI-2 and ANALYZE 7.5 (F.img with F.hdr beside it) of
            uint8, int16 and uint16 (NIfTI int8 too; ANALYZE has no uint16) in
            either byte order, 2-D and 3-D; FITS of
            BITPIX 8 and 16, with BZERO 32768 and without, 2-D and 3-D; DICOM
            in the three uncompressed transfer syntaxes, 8 and 16 bits
            allocated, 8, 12 or 16 stored, signed and unsigned, several frames.
            About one file in eight is one the probe must refuse: floating-point,
            32-bit, colour or compressed samples (gzip-compressed NIfTI among
            them: compressed files are refused, never gunzipped).
The same bytes for the same seed and count on a machine with the same packages.

OUTDIR/manifest.json is {"seed", "count", "files": [entry, ...], "left_out":
[{"source", "why"}, ...]}; an entry has file (beside it, for ANALYZE, its .hdr),
format (FITS, NIfTI-1, NIfTI-2, ANALYZE, DICOM, BMP, TIFF, PGM), writer,
source (the picture or the shipped file), size, expect ("image": scored;
"refuse": must be refused, with "why": float, 32-bit, colour, compressed,
or 1-bit for a shipped DICOM of one bit a sample),
and for images: width, height (one slice), slices, bits (significant bits),
signed, bottomfirst (rows stored bottom first), order (how the file's reader
hands the rows: "stored", or "display" where the stored order is bottom
first), truth (the .npy of the reader's samples, all slices stacked: shape
slices*height x width, in the reader's own integer type, signed values
unshifted). Shipped files that hold no 2-D gray image at all (tables, a
DICOM directory, a report) and flat ones are left out and listed with why.

Debian packages needed (apt-get install ...):
  python3-numpy python3-pil python3-skimage python3-astropy python3-nibabel
  python3-pydicom python3-tifffile libtiff-tools imagemagick ffmpeg
"""

import argparse
import glob
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

REQUIRED_PACKAGES = [
    "python3-numpy", "python3-pil", "python3-skimage", "python3-astropy", "python3-nibabel",
    "python3-pydicom", "python3-tifffile", "libtiff-tools", "imagemagick", "ffmpeg",
]
TOOLS = {"convert-im6.q16": "imagemagick", "tiffcp": "libtiff-tools", "ffmpeg": "ffmpeg"}

try:
    import numpy as np
    from PIL import Image
    import tifffile
    import nibabel
    import pydicom
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian
    from astropy.io import fits
except ImportError as error:
    sys.exit(f"real_corpus.py: {error.name} is missing: apt-get install "
             + " ".join(REQUIRED_PACKAGES) + " (and run the script with /usr/bin/python3)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_corpus import SKIMAGE_DATA, SKIMAGE_NAMES, installed, luma, log_uniform_int  # noqa: E402

MIB = 1024 * 1024
MAX_BYTES = 4 * MIB
MIN_SIDE, MAX_SIDE = 8, 2048
# A picture whose samples spread less than this (of full scale) is flat: its
# bytes say nothing, so it is drawn again.
FLAT_SPREAD = 3.0 / 255.0
FITS_DATA = "/usr/lib/python3/dist-packages/astropy/io/fits/tests/data"
NIBABEL_DATA = "/usr/lib/python3/dist-packages/nibabel/tests/data"
PYDICOM_DATA = "/usr/lib/python3/dist-packages/pydicom/data/test_files"
CONVERT = "convert-im6.q16"

warnings.simplefilter("ignore")


class LeftOut(Exception):
    """A shipped file that holds no image to score, and why."""


class Redraw(Exception):
    """A written file that is not what was meant (a BMP of 4-bit samples for
    a picture of few gray levels): drawn again."""


# ---------------------------------------------------------------- requirements

def check_requirements():
    missing = [p for p in REQUIRED_PACKAGES if not installed(p)]
    missing += [p for tool, p in TOOLS.items() if shutil.which(tool) is None and p not in missing]
    if missing:
        sys.exit("real_corpus.py: missing Debian packages: " + " ".join(missing)
                 + "\n  apt-get install " + " ".join(missing))


def run(argv):
    result = subprocess.run(argv, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: exit {result.returncode}: "
                           + result.stderr.decode("utf-8", "replace").strip()[-300:])


# --------------------------------------------------------------------- pictures

PICTURES = []     # 8-bit gray arrays of scikit-image's pictures, loaded before forking


def load_pictures():
    for name in SKIMAGE_NAMES:
        with Image.open(os.path.join(SKIMAGE_DATA, name)) as image:
            image.load()
            PICTURES.append((name, luma(image)))


def picture_cut(rng, height, width, slices=1):
    """A part of a random picture resized to height x width, as float32 in 0..1;
    with slices, that many cuts a few samples apart, stacked: a volume."""
    for attempt in range(20):
        name, array = PICTURES[int(rng.integers(len(PICTURES)))]
        sh, sw = array.shape
        fraction = rng.uniform(0.3, 1.0)
        ch = max(4, int(sh * fraction))
        cw = max(4, min(sw, int(ch * width / height)))
        ch = max(4, min(sh, int(cw * height / width)))
        step = max(1, min(sh - ch, sw - cw, 64) // max(slices, 1))
        y0 = int(rng.integers(0, max(1, sh - ch - step * slices) + 1))
        x0 = int(rng.integers(0, max(1, sw - cw - step * slices) + 1))
        cuts = []
        for s in range(slices):
            y, x = min(sh - ch, y0 + s * step), min(sw - cw, x0 + s * step)
            crop = Image.fromarray(array[y:y + ch, x:x + cw].astype(np.float32) / 255.0, "F")
            cuts.append(np.asarray(crop.resize((width, height), Image.BILINEAR), dtype=np.float32))
        volume = np.clip(np.stack(cuts), 0.0, 1.0)
        if float(volume.std()) >= FLAT_SPREAD:
            return name, volume
    return name, volume


def quantize(volume, kind, rng):
    """Samples of a numpy type ('u1', 'i1', 'u2', 'i2') from a volume in 0..1,
    using `bits` of them: signed types spread around 0 as instruments store them."""
    dtype, bits = kind
    top = (1 << bits) - 1
    noise = rng.normal(0, 0.3, volume.shape) if bits > 8 else 0.0
    values = np.clip(np.rint(volume * top + noise), 0, top)
    if dtype in ("i1", "i2"):
        # Centred as a CT's Hounsfield units or a FITS frame's offsets are.
        values = values - (1 << (bits - 1))
    return values.astype(dtype)


def random_size(rng, bytes_per_sample, slices=1):
    """A height and width from 8 to 2048 samples, as likely in every octave,
    that keep the file within about 4 MiB."""
    while True:
        width = log_uniform_int(rng, MIN_SIDE, MAX_SIDE)
        height = log_uniform_int(rng, MIN_SIDE, MAX_SIDE)
        if width * height * bytes_per_sample * slices <= MAX_BYTES:
            return height, width


# ---------------------------------------------------------------- truth readers
# Each returns the reader's samples (slices, height, width) as it hands them.

def read_pgm(path):
    with Image.open(path) as image:
        if image.format != "PPM" or image.mode not in ("L", "I", "I;16", "I;16B"):
            raise LeftOut(f"Pillow reads a {image.format} image of mode {image.mode}")
        array = np.asarray(image)
        return (array.astype(np.uint16) if array.dtype != np.uint8 else array)[None]


def read_bmp(path):
    with Image.open(path) as image:
        if image.mode not in ("L", "P"):
            raise LeftOut(f"Pillow reads a BMP of mode {image.mode}")
        # The samples are the palette's indices, which gravlin converts as
        # they stand: ImageMagick's gray palette holds only the levels used,
        # in order, so there an index is not the gray level itself.
        return np.asarray(image, dtype=np.uint8)[None]


def check_bmp(path):
    """A writer may pick fewer bits a sample for a picture of few gray levels."""
    with open(path, "rb") as handle:
        head = handle.read(30)
    if int.from_bytes(head[28:30], "little") != 8:
        raise Redraw(f"{int.from_bytes(head[28:30], 'little')}-bit BMP")


def read_tiff(path):
    with tifffile.TiffFile(path) as tif:
        array = tif.pages[0].asarray()
    if array.ndim != 2:
        raise LeftOut(f"tifffile reads a first page of shape {array.shape}")
    return array[None]


def read_nifti(path):
    image = nibabel.load(path)
    data = np.asanyarray(image.dataobj.get_unscaled())
    # nibabel indexes [i, j, k] with i the fastest in the file: a slice's
    # rows are its j, its columns its i.
    while data.ndim > 3:
        data = data.reshape(data.shape[:2] + (-1,), order="F")
    if data.ndim == 2:
        data = data[:, :, None]
    return np.ascontiguousarray(np.transpose(data, (2, 1, 0)))


def read_fits(path):
    with fits.open(path, do_not_scale_image_data=True, memmap=False) as hdul:
        data = hdul[0].data
        if data is None:
            raise LeftOut("no image in the primary HDU")
        data = np.array(data)
    if data.ndim == 2:
        data = data[None]
    elif data.ndim > 3:
        data = data.reshape((-1,) + data.shape[-2:])
    return data


def read_dicom(path):
    ds = pydicom.dcmread(path)
    data = ds.pixel_array
    frames = int(getattr(ds, "NumberOfFrames", 1) or 1)
    if data.ndim == 2:
        data = data[None]
    if int(ds.SamplesPerPixel) != 1 or data.ndim != 3 or data.shape[0] != frames:
        raise LeftOut(f"pydicom reads shape {data.shape}")
    return data


READERS = {"PGM": read_pgm, "BMP": read_bmp, "TIFF": read_tiff, "NIfTI-1": read_nifti,
           "NIfTI-2": read_nifti, "ANALYZE": read_nifti, "FITS": read_fits, "DICOM": read_dicom}


def truth_entry(entry, outdir, stem, bits=None, signed=None, bottomfirst=False):
    """Reads the file back with its format's reader and completes the entry:
    the truth's .npy, its sizes, bits and sign."""
    samples = READERS[entry["format"]](os.path.join(outdir, entry["file"]))
    if samples.dtype.kind not in "iu" or samples.dtype.itemsize > 2:
        raise LeftOut(f"the reader gives {samples.dtype} samples")
    slices, height, width = samples.shape
    if signed is None:
        signed = samples.dtype.kind == "i"
    if bits is None:
        bits = 8 * samples.dtype.itemsize
    name = f"truth/{stem}.npy"
    stacked = samples.reshape(slices * height, width)
    np.save(os.path.join(outdir, name), stacked.astype(stacked.dtype.newbyteorder("=")))
    # Flat: samples that hardly differ, whatever bits they could use (real
    # 16-bit data often spans a few hundred levels).
    flat = float(stacked.std()) < 1.0
    entry.update(width=int(width), height=int(height), slices=int(slices), bits=int(bits),
                 signed=bool(signed), bottomfirst=bool(bottomfirst),
                 order="display" if bottomfirst else "stored", truth=name,
                 flat=flat)
    return entry


# --------------------------------------------------------------------- writers
# Each writes one file from a picture and returns (entry, truth options). A
# writer draws everything it varies from rng.

def sixteen_bit_png(samples, path):
    """A 16-bit or 8-bit gray PNG for the programs that convert from one."""
    if samples.dtype == np.uint8:
        Image.fromarray(samples).save(path)
    else:
        Image.fromarray(samples.astype(np.uint16)).save(path)


def pgm_pillow(rng, base):
    kind = [("u1", 8), ("u2", 16)][int(rng.integers(2))]
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    samples = quantize(volume, kind, rng)[0]
    image = Image.fromarray(samples) if kind[0] == "u1" else Image.fromarray(samples.astype(np.int32), "I")
    image.save(base + ".pgm")
    return {"format": "PGM", "writer": "Pillow", "source": source, "ext": ".pgm"}, {}


def pgm_magick(rng, base, tmp):
    kind = [("u1", 8), ("u2", 16)][int(rng.integers(2))]
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, kind, rng)[0], png)
    run([CONVERT, png, "-depth", str(kind[1]), base + ".pgm"])
    return {"format": "PGM", "writer": "ImageMagick", "source": source, "ext": ".pgm"}, {}


def pgm_ffmpeg(rng, base, tmp):
    kind = [("u1", 8), ("u2", 16)][int(rng.integers(2))]
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, kind, rng)[0], png)
    run(["ffmpeg", "-v", "error", "-y", "-i", png, "-pix_fmt", "gray" if kind[1] == 8 else "gray16be",
         base + ".pgm"])
    return {"format": "PGM", "writer": "ffmpeg", "source": source, "ext": ".pgm"}, {}


def bmp_pillow(rng, base, topdown=False):
    height, width = random_size(rng, 1)
    source, volume = picture_cut(rng, height, width)
    Image.fromarray(quantize(volume, ("u1", 8), rng)[0]).save(base + ".bmp")
    writer = "Pillow"
    if topdown:
        # Pillow writes bottom-up rows only: the same file turned top-down,
        # as a negative height states, so that both orders occur.
        with open(base + ".bmp", "rb") as handle:
            data = bytearray(handle.read())
        offset = int.from_bytes(data[10:14], "little")
        stride = (width + 3) // 4 * 4
        rows = [data[offset + r * stride: offset + (r + 1) * stride] for r in range(height)]
        data[offset:offset + stride * height] = b"".join(reversed(rows))
        data[22:26] = (-height).to_bytes(4, "little", signed=True)
        with open(base + ".bmp", "wb") as out:
            out.write(data)
        writer = "Pillow, turned top-down"
    return {"format": "BMP", "writer": writer, "source": source, "ext": ".bmp"}, \
        {"bottomfirst": not topdown}


def bmp_magick(rng, base, tmp):
    height, width = random_size(rng, 1)
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, ("u1", 8), rng)[0], png)
    run([CONVERT, png, "-type", "Palette", "-compress", "none", "BMP3:" + base + ".bmp"])
    return {"format": "BMP", "writer": "ImageMagick", "source": source, "ext": ".bmp"}, \
        {"bottomfirst": True}


def bmp_ffmpeg(rng, base, tmp):
    height, width = random_size(rng, 1)
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, ("u1", 8), rng)[0], png)
    # ffmpeg's pal8 palette is a colour one: gray it is.
    run(["ffmpeg", "-v", "error", "-y", "-i", png, "-pix_fmt", "gray", base + ".bmp"])
    return {"format": "BMP", "writer": "ffmpeg", "source": source, "ext": ".bmp"}, \
        {"bottomfirst": True}


def tiff_kind(rng):
    return [("u1", 8), ("u2", 16)][int(rng.integers(2))]


def tiff_tifffile(rng, base):
    kind = tiff_kind(rng)
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    samples = quantize(volume, kind, rng)[0]
    order = str(rng.choice(["<", ">"]))
    strip = int(rng.choice([1, 8, 64, height])) if rng.integers(2) else None
    tifffile.imwrite(base + ".tif", samples, byteorder=order, photometric="minisblack",
                     rowsperstrip=strip, metadata=None)
    return {"format": "TIFF", "writer": "tifffile", "source": source, "ext": ".tif"}, {}


def tiff_pillow(rng, base):
    kind = tiff_kind(rng)
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    samples = quantize(volume, kind, rng)[0]
    Image.fromarray(samples if kind[0] == "u1" else samples.astype(np.uint16)).save(base + ".tif")
    return {"format": "TIFF", "writer": "Pillow", "source": source, "ext": ".tif"}, {}


def tiff_tiffcp(rng, base, tmp):
    """tiffcp rewrites a tifffile TIFF in strips of its own, in either byte
    order; libtiff writes the directory after the data."""
    kind = tiff_kind(rng)
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    first = os.path.join(tmp, "in.tif")
    tifffile.imwrite(first, quantize(volume, kind, rng)[0], photometric="minisblack", metadata=None)
    order = str(rng.choice(["-B", "-L"]))
    run(["tiffcp", "-c", "none", order, "-r", str(int(rng.choice([1, 3, 16, 128]))), first,
         base + ".tif"])
    return {"format": "TIFF", "writer": "tiffcp", "source": source, "ext": ".tif"}, {}


def tiff_magick(rng, base, tmp):
    kind = tiff_kind(rng)
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, kind, rng)[0], png)
    run([CONVERT, png, "-depth", str(kind[1]), "-compress", "none",
         "-define", "tiff:endian=" + str(rng.choice(["msb", "lsb"])),
         "-define", f"tiff:rows-per-strip={int(rng.choice([1, 8, 32, 256]))}", base + ".tif"])
    return {"format": "TIFF", "writer": "ImageMagick", "source": source, "ext": ".tif"}, {}


def tiff_ffmpeg(rng, base, tmp):
    kind = tiff_kind(rng)
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, kind, rng)[0], png)
    run(["ffmpeg", "-v", "error", "-y", "-i", png, "-pix_fmt", "gray" if kind[1] == 8 else "gray16le",
         "-compression_algo", "raw", base + ".tif"])
    return {"format": "TIFF", "writer": "ffmpeg", "source": source, "ext": ".tif"}, {}


NIFTI_KINDS = [("u1", 8), ("i1", 8), ("i2", 16), ("u2", 16), ("i2", 12)]


def volume_slices(rng):
    return 1 if rng.integers(3) == 0 else int(log_uniform_int(rng, 2, 64))


def nibabel_volume(rng, kinds):
    dtype, bits = kinds[int(rng.integers(len(kinds)))]
    slices = volume_slices(rng)
    height, width = random_size(rng, int(dtype[1]), slices)
    source, volume = picture_cut(rng, height, width, slices)
    samples = quantize(volume, (dtype, bits), rng)
    # (slices, height, width) to nibabel's [i, j, k].
    return source, np.ascontiguousarray(np.transpose(samples, (2, 1, 0))), dtype, slices


def nifti(rng, base, version):
    source, data, dtype, slices = nibabel_volume(rng, NIFTI_KINDS)
    endian = str(rng.choice(["<", ">"]))
    if slices == 1:
        data = data[:, :, 0]
    header_class = nibabel.Nifti1Header if version == 1 else nibabel.Nifti2Header
    image_class = nibabel.Nifti1Image if version == 1 else nibabel.Nifti2Image
    image = image_class(data, np.eye(4), header=header_class(endianness=endian))
    image.set_data_dtype(np.dtype(dtype))
    nibabel.save(image, base + ".nii")
    return {"format": f"NIfTI-{version}", "writer": "nibabel", "source": source, "ext": ".nii"}, {}


def nifti1(rng, base):
    return nifti(rng, base, 1)


def nifti2(rng, base):
    return nifti(rng, base, 2)


def analyze(rng, base):
    source, data, dtype, slices = nibabel_volume(rng, [("u1", 8), ("i2", 16)])
    endian = str(rng.choice(["<", ">"]))
    image = nibabel.AnalyzeImage(data, np.eye(4), header=nibabel.AnalyzeHeader(endianness=endian))
    image.set_data_dtype(np.dtype(dtype))
    nibabel.save(image, base + ".img")
    return {"format": "ANALYZE", "writer": "nibabel", "source": source, "ext": ".img",
            "beside": os.path.basename(base) + ".hdr"}, {}


def fits_astropy(rng, base):
    dtype, bits = [("u1", 8), ("i2", 16), ("u2", 16), ("i2", 12)][int(rng.integers(4))]
    slices = volume_slices(rng)
    height, width = random_size(rng, int(dtype[1]), slices)
    source, volume = picture_cut(rng, height, width, slices)
    samples = quantize(volume, (dtype, bits), rng)
    # astropy stores uint16 as BITPIX 16 with BZERO 32768.
    hdu = fits.PrimaryHDU(samples if slices > 1 else samples[0])
    hdu.header["OBJECT"] = source
    hdu.writeto(base + ".fits", overwrite=True)
    return {"format": "FITS", "writer": "astropy", "source": source, "ext": ".fits"}, {}


def fits_ffmpeg(rng, base, tmp):
    kind = [("u1", 8), ("u2", 16)][int(rng.integers(2))]
    height, width = random_size(rng, int(kind[0][1]))
    source, volume = picture_cut(rng, height, width)
    png = os.path.join(tmp, "in.png")
    sixteen_bit_png(quantize(volume, kind, rng)[0], png)
    run(["ffmpeg", "-v", "error", "-y", "-i", png, "-c:v", "fits", "-pix_fmt",
         "gray" if kind[1] == 8 else "gray16be", "-f", "fits", base + ".fits"])
    return {"format": "FITS", "writer": "ffmpeg", "source": source, "ext": ".fits"}, {}


TRANSFER_SYNTAXES = [ImplicitVRLittleEndian, ExplicitVRLittleEndian, ExplicitVRBigEndian]


def dicom_dataset(samples, bits_stored, signed, syntax, frames):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = pydicom.uid.generate_uid(entropy_srcs=[str(samples.shape)])
    meta.TransferSyntaxUID = syntax
    meta.ImplementationClassUID = pydicom.uid.PYDICOM_IMPLEMENTATION_UID
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = syntax != ExplicitVRBigEndian
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.PatientName = "Corpus^Picture"
    ds.PatientID = "0"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = int(samples.shape[1]), int(samples.shape[2])
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.BitsAllocated = 8 * samples.dtype.itemsize
    ds.BitsStored = bits_stored
    ds.HighBit = bits_stored - 1
    ds.PixelRepresentation = 1 if signed else 0
    order = "<" if ds.is_little_endian else ">"
    ds.PixelData = samples.astype(samples.dtype.newbyteorder(order)).tobytes()
    return ds


def dicom_pydicom(rng, base):
    dtype, bits = [("u1", 8), ("u2", 16), ("u2", 12), ("i2", 16), ("i2", 12)][int(rng.integers(5))]
    frames = 1 if rng.integers(3) else int(log_uniform_int(rng, 2, 16))
    height, width = random_size(rng, int(dtype[1]), frames)
    source, volume = picture_cut(rng, height, width, frames)
    samples = quantize(volume, (dtype, bits), rng)
    syntax = TRANSFER_SYNTAXES[int(rng.integers(3))]
    ds = dicom_dataset(samples, bits, dtype[0] == "i", syntax, frames)
    ds.save_as(base + ".dcm", write_like_original=False)
    return {"format": "DICOM", "writer": "pydicom", "source": source, "ext": ".dcm",
            "transfer_syntax": str(syntax)}, {"bits": bits, "signed": dtype[0] == "i"}


# ------------------------------------------------------------- refusal writers
# Files of the formats above whose samples gravlin does not convert.

def refuse_fits(rng, base, turn):
    dtype, why = [("f4", "float"), ("i4", "32-bit"), ("f8", "float")][turn % 3]
    height, width = random_size(rng, 8)
    source, volume = picture_cut(rng, height, width)
    values = volume[0] * 1000.0
    fits.PrimaryHDU(values.astype(dtype)).writeto(base + ".fits", overwrite=True)
    return {"format": "FITS", "writer": "astropy", "source": source, "ext": ".fits", "why": why}


NIFTI_REFUSALS = [("NIfTI-1", "float"), ("NIfTI-1", "colour"), ("NIfTI-1", "compressed"),
                  ("ANALYZE", "float"), ("NIfTI-2", "float"), ("NIfTI-2", "colour")]


def refuse_nifti(rng, base, turn):
    """NIfTI-1, NIfTI-2 or ANALYZE of floating-point or RGB samples, or a
    gzip-compressed NIfTI-1."""
    height, width = random_size(rng, 4)
    source, volume = picture_cut(rng, height, width)
    fmt, why = NIFTI_REFUSALS[turn % len(NIFTI_REFUSALS)]
    image_class = {"NIfTI-1": nibabel.Nifti1Image, "NIfTI-2": nibabel.Nifti2Image,
                   "ANALYZE": nibabel.AnalyzeImage}[fmt]
    ext = ".img" if fmt == "ANALYZE" else ".nii"
    if why == "colour":
        data = np.zeros((width, height), dtype=[("R", "u1"), ("G", "u1"), ("B", "u1")])
        for i, channel in enumerate((volume[0], volume[0][::-1], 1 - volume[0])):
            data["RGB"[i]] = np.rint(channel.T * 255)
        image = image_class(data, np.eye(4))
    else:
        image = image_class(volume[0].T.astype(np.float32), np.eye(4))
        image.set_data_dtype(np.float32)
        if why == "compressed":
            image.set_data_dtype(np.int16)
            ext = ".nii.gz"
    nibabel.save(image, base + ext)
    entry = {"format": fmt, "writer": "nibabel", "source": source, "ext": ext, "why": why}
    if fmt == "ANALYZE":
        entry["beside"] = os.path.basename(base) + ".hdr"
    return entry


def refuse_tiff(rng, base, turn):
    height, width = random_size(rng, 4)
    source, volume = picture_cut(rng, height, width)
    choice = turn % 3
    if choice == 0:
        gray = np.rint(volume[0] * 255).astype(np.uint8)
        tifffile.imwrite(base + ".tif", np.stack([gray, gray[::-1], gray[:, ::-1]], axis=-1),
                         photometric="rgb", metadata=None)
        why = "colour"
    elif choice == 1:
        tifffile.imwrite(base + ".tif", np.rint(volume[0] * 65535).astype(np.uint16),
                         compression="zlib", photometric="minisblack", metadata=None)
        why = "compressed"
    else:
        tifffile.imwrite(base + ".tif", volume[0].astype(np.float32), photometric="minisblack",
                         metadata=None)
        why = "float"
    return {"format": "TIFF", "writer": "tifffile", "source": source, "ext": ".tif", "why": why}


def refuse_bmp(rng, base, turn):
    height, width = random_size(rng, 3)
    source, volume = picture_cut(rng, height, width)
    gray = np.rint(volume[0] * 255).astype(np.uint8)
    Image.fromarray(np.stack([gray, gray[::-1], 255 - gray], axis=-1)).save(base + ".bmp")
    return {"format": "BMP", "writer": "Pillow", "source": source, "ext": ".bmp", "why": "colour"}


def refuse_ppm(rng, base, turn):
    height, width = random_size(rng, 3)
    source, volume = picture_cut(rng, height, width)
    gray = np.rint(volume[0] * 255).astype(np.uint8)
    Image.fromarray(np.stack([gray, 255 - gray, gray[:, ::-1]], axis=-1)).save(base + ".ppm")
    return {"format": "PGM", "writer": "Pillow", "source": source, "ext": ".ppm", "why": "colour"}


# (function, needs a scratch directory, share of the written files)
WRITERS = [
    (pgm_pillow, False, 3), (pgm_magick, True, 3), (pgm_ffmpeg, True, 2),
    (bmp_pillow, False, 3), (lambda rng, base: bmp_pillow(rng, base, topdown=True), False, 2),
    (bmp_magick, True, 2), (bmp_ffmpeg, True, 2),
    (tiff_tifffile, False, 3), (tiff_pillow, False, 2), (tiff_tiffcp, True, 2),
    (tiff_magick, True, 2), (tiff_ffmpeg, True, 1),
    (nifti1, False, 4), (nifti2, False, 3), (analyze, False, 3),
    (fits_astropy, False, 5), (fits_ffmpeg, True, 2),
    (dicom_pydicom, False, 6),
]
REFUSERS = [refuse_fits, refuse_nifti, refuse_tiff, refuse_bmp, refuse_ppm]
REFUSE_SHARE = 1 / 8


def writer_plan(count, seed):
    """Which writer makes each written file: in shares fixed per writer (at
    least one each in a corpus of 40 files or more), the rest refusals."""
    rng = np.random.default_rng([seed, 0])
    n_refuse = round(count * REFUSE_SHARE)
    # A refuser's turn picks its kind of refusal, so that every kind occurs.
    plan = [("refuse", (i % len(REFUSERS), i // len(REFUSERS))) for i in range(n_refuse)]
    total = sum(w for _, _, w in WRITERS)
    rest = count - n_refuse
    for index, (_, _, weight) in enumerate(WRITERS):
        plan += [("image", index)] * max(1 if rest >= len(WRITERS) else 0, round(rest * weight / total))
    while len(plan) < count:
        plan.append(("image", int(rng.integers(len(WRITERS)))))
    plan = plan[:count]
    rng.shuffle(plan)
    return plan


# -------------------------------------------------------------------- shipped

def fits_why(path):
    with fits.open(path, do_not_scale_image_data=True, memmap=False) as hdul:
        header = hdul[0].header
        naxis, bitpix = int(header.get("NAXIS", 0)), int(header.get("BITPIX", 0))
        if naxis < 2 or any(int(header.get(f"NAXIS{k}", 0)) == 0 for k in range(1, naxis + 1)):
            raise LeftOut("no image in the primary HDU")
        if hdul[0].is_image is False or type(hdul[0]).__name__ == "GroupsHDU":
            return "float" if bitpix < 0 else "32-bit"
    if bitpix < 0:
        return "float"
    if bitpix > 16:
        return "32-bit"
    return None


def nifti_why(path):
    if path.endswith(".gz"):
        return "compressed"
    image = nibabel.load(path)
    if not isinstance(image, (nibabel.Nifti1Image, nibabel.Nifti2Image)):
        raise LeftOut(f"nibabel reads a {type(image).__name__}")
    dtype = image.get_data_dtype()
    if dtype.names:
        return "colour"
    if dtype.kind == "f" or dtype.kind == "c":
        return "float"
    if dtype.itemsize > 2:
        return "32-bit"
    return None


def dicom_why(path):
    with open(path, "rb") as handle:
        if handle.read(132)[128:132] != b"DICM":
            raise LeftOut("no preamble with \"DICM\" at byte 128")
    ds = pydicom.dcmread(path, stop_before_pixels=False)
    if "PixelData" not in ds:
        raise LeftOut("no pixel data")
    syntax = str(ds.file_meta.TransferSyntaxUID)
    if int(ds.SamplesPerPixel) != 1:
        return "colour"
    if syntax not in (str(s) for s in TRANSFER_SYNTAXES):
        return "compressed"
    if int(ds.BitsAllocated) > 16:
        return "32-bit"
    if int(ds.BitsAllocated) not in (8, 16):
        return f"{int(ds.BitsAllocated)}-bit"
    return None


def tiff_why(path):
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        if len(tif.pages) > 1:
            raise LeftOut("several pages")
        if page.samplesperpixel != 1:
            return "colour"
        if page.compression != 1:
            return "compressed"
        if page.dtype.kind == "f":
            return "float"
        if page.dtype.itemsize > 2:
            return "32-bit"
    return None


def shipped_files():
    """(path, format, writer, why-refused function) of every shipped test file
    that may hold an image."""
    found = []
    for path in sorted(glob.glob(os.path.join(FITS_DATA, "*.fits"))):
        found.append((path, "FITS", "astropy's test data", fits_why))
    for name in ("multi.fits", "simple.fits"):
        found.append((os.path.join(SKIMAGE_DATA, name), "FITS", "scikit-image's data", fits_why))
    for path in sorted(glob.glob(os.path.join(SKIMAGE_DATA, "*.tif"))):
        found.append((path, "TIFF", "scikit-image's data", tiff_why))
    for path in sorted(glob.glob(os.path.join(NIBABEL_DATA, "*.nii")) +
                       glob.glob(os.path.join(NIBABEL_DATA, "*.nii.gz"))):
        found.append((path, "NIfTI-1", "nibabel's test data", nifti_why))
    for path in sorted(glob.glob(os.path.join(NIBABEL_DATA, "*.dcm")) +
                       glob.glob(os.path.join(PYDICOM_DATA, "**", "*"), recursive=True)):
        if os.path.isfile(path) and not path.endswith((".txt", ".json", ".dump", ".gz", "README")):
            found.append((path, "DICOM", ("nibabel's" if NIBABEL_DATA in path else "pydicom's")
                          + " test data", dicom_why))
    return found


def add_shipped(index, item, outdir):
    path, fmt, writer, why_of = item
    try:
        why = why_of(path)
    except LeftOut:
        raise
    except Exception as error:  # a reader that cannot make sense of the file: no truth
        raise LeftOut(f"its reader fails: {type(error).__name__}: {str(error)[:80]}")
    if fmt == "NIfTI-1" and not path.endswith(".gz"):
        with open(path, "rb") as handle:
            sizeof_hdr = handle.read(4)
        fmt = "NIfTI-2" if 540 in (int.from_bytes(sizeof_hdr, "little"),
                                   int.from_bytes(sizeof_hdr, "big")) else "NIfTI-1"
    base_name = f"{index:04d}-" + os.path.basename(path).replace(" ", "_")
    if fmt == "DICOM" and not base_name.endswith(".dcm"):
        base_name += ".dcm"
    shutil.copyfile(path, os.path.join(outdir, base_name))
    entry = {"file": base_name, "format": fmt, "writer": writer, "source": path,
             "size": os.path.getsize(path)}
    if why:
        entry.update(expect="refuse", why=why)
        return entry
    entry["expect"] = "image"
    options = {}
    if fmt == "DICOM":
        ds = pydicom.dcmread(path, stop_before_pixels=True)
        options = {"bits": int(ds.BitsStored), "signed": int(ds.PixelRepresentation) == 1}
    try:
        truth_entry(entry, outdir, f"{index:04d}", **options)
    except LeftOut:
        os.remove(os.path.join(outdir, base_name))
        raise
    except Exception as error:  # a damaged file, such as a truncated one
        os.remove(os.path.join(outdir, base_name))
        raise LeftOut(f"its reader fails: {type(error).__name__}: {str(error)[:80]}")
    if entry["flat"]:
        os.remove(os.path.join(outdir, base_name))
        raise LeftOut("flat")
    return entry


# ----------------------------------------------------------------- the corpus

SETTINGS = {}


def make_written(job):
    index, (role, which) = job
    rng = np.random.default_rng([SETTINGS["seed"], 1, index])
    outdir = SETTINGS["outdir"]
    stem = f"{index:04d}"
    with tempfile.TemporaryDirectory() as tmp:
        if role == "refuse":
            function = REFUSERS[which[0]]
            entry = function(rng, os.path.join(outdir, stem + "-" + function.__name__), which[1])
            entry.update(expect="refuse")
            entry["file"] = stem + "-" + function.__name__ + entry.pop("ext")
        else:
            function, scratch, _ = WRITERS[which]
            label = f"{entry_label(which)}"
            base = os.path.join(outdir, f"{stem}-{label}")
            for attempt in range(10):
                entry, options = function(rng, base, tmp) if scratch else function(rng, base)
                entry["file"] = f"{stem}-{label}" + entry.pop("ext")
                try:
                    if entry["format"] == "BMP":
                        check_bmp(os.path.join(outdir, entry["file"]))
                    break
                except Redraw:
                    if attempt == 9:
                        raise
                    os.remove(os.path.join(outdir, entry["file"]))
            entry["expect"] = "image"
            truth_entry(entry, outdir, stem, **options)
    entry["size"] = os.path.getsize(os.path.join(outdir, entry["file"]))
    return entry


def entry_label(which):
    function = WRITERS[which][0]
    return function.__name__ if function.__name__ != "<lambda>" else "bmp_pillow_topdown"


def make_shipped(job):
    index, item = job
    try:
        return add_shipped(index, item, SETTINGS["outdir"])
    except LeftOut as why:
        return {"left_out": item[0], "why": str(why)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--count", type=int, default=300, help="files written here (default 300)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--shipped", choices=["all", "none"], default="all",
                        help="whether to add the packages' own test files (default all)")
    args = parser.parse_args()
    check_requirements()
    load_pictures()
    os.makedirs(os.path.join(args.outdir, "truth"), exist_ok=True)
    SETTINGS.update(seed=args.seed, outdir=args.outdir)
    jobs = list(enumerate(writer_plan(args.count, args.seed)))
    shipped = shipped_files() if args.shipped == "all" else []
    with multiprocessing.get_context("fork").Pool(args.jobs) as pool:
        entries = pool.map(make_written, jobs, chunksize=1)
        shipped_results = pool.map(make_shipped, list(enumerate(shipped, start=args.count)),
                                   chunksize=1)
    left_out = [r for r in shipped_results if "left_out" in r]
    entries += [r for r in shipped_results if "left_out" not in r]
    manifest = {"seed": args.seed, "count": args.count, "files": entries, "left_out": left_out}
    with open(os.path.join(args.outdir, "manifest.json"), "w") as out:
        json.dump(manifest, out, indent=1)
    total = sum(e["size"] for e in entries)
    refuse = sum(e["expect"] == "refuse" for e in entries)
    print(f"wrote {len(entries)} files ({refuse} to be refused), {total / MIB:.1f} MiB, to "
          f"{args.outdir}; {len(left_out)} shipped files left out", file=sys.stderr)


if __name__ == "__main__":
    main()
