#!/usr/bin/env bash
# CI's check of gravlin-probe on the hard raw files: a small corpus from
# bench/sensor_corpus.py (colour sensors' mosaics, real volumes and frames
# dumped without their headers, short images, black rows under a header of
# zeros, v x 257 samples, a row or a few, bytes after the image, and random
# bytes of 300 B to 4 MB; the same bytes on every machine with the same
# packages), scored by bench/sensor_accuracy.py against a floor for each
# kind a little below what the probe reached when they were set, so that a
# regression fails the run and a change of one file does not.
#
# Usage: bash bench/sensor_floor.sh [PROBE]   (default build/release/gravlin-probe)
# Needs the packages that bench/sensor_corpus.py lists.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=${1:-build/release/gravlin-probe}

# 287 files: 60 mosaics, 30 frames, 15 of each other image kind, 107 noise
# files; one miss is 1.7 points of the mosaics, 3.3 of the frames, 6.7 of
# another kind. The floors are today's figures less a miss or so
# (2026-12-19), to be raised as the probe learns these files: first right,
# mosaic 11.7 %, volume 53.3 %, frame 90.0 %, short 60.0 %, black_rows
# 46.7 %, x257 20.0 %, rows 6.7 %, trailing 6.7 % (one file right each:
# no floor on the first candidate yet); first three, mosaic 15.0 %, volume
# 60.0 %, frame 90.0 %, short 66.7 %, black_rows 46.7 %, x257 100 %,
# rows 6.7 % (its one file must stay right), trailing 20.0 %; noise
# refused or below 0.5 at every size 100 %; confidence >= 0.9 right 51.6 %.
# Mosaics and v x 257 since read as such (2026-12-19, with the searches for
# bytes after the image, volumes and a few rows): first right, mosaic
# 81.7 %, x257 100 %; first three, mosaic 85.0 %, x257 100 %.
# Bytes after the image, volumes and a few rows since found (2026-12-19):
# first right, rows 13.3 %, trailing 53.3 %; first three, rows 13.3 %,
# trailing 66.7 %. Both together: the floors below; confidence >= 0.9
# right 97.3 % once an edge of noise earned less trust.
# Volumes since read with their zero margins whole and padded rows of a
# whole slice split (2027-01-02): first right and first three, volume
# 66.7 %.
# Mosaics read more often right (2027-01-02: sensor rows read two at a
# time, colours that jump little, padding of noise, headers over rough or
# printable rows): first right, mosaic 88.3 %; first three, mosaic 90.0 %.
# All of these together, with signed frames, black borders, trailers found
# from the rows, short inputs read whole and the other ends of a header of
# zeros (2027-01-04): first right, mosaic 88.3 %, volume 66.7 %, frame
# 96.7 %, short 66.7 %, black_rows 66.7 %, x257 100 %, rows 93.3 %,
# trailing 93.3 %; first three, mosaic 91.7 %, black_rows 80.0 %, the
# others as first; confidence >= 0.9 right 97.3 % of 37.
# With the mosaics' cells, sparse ink, a few rows behind a header and the
# trailer's stated layout (2027-01-04): first right, mosaic 90.0 %, volume
# 73.3 %, frame 96.7 %, short 73.3 %, black_rows 66.7 %, x257 100 %, rows
# 100 %, trailing 93.3 %; first three, mosaic 95.0 %, black_rows 80.0 %,
# the others as first; confidence >= 0.9 right 100 % of 38.
# With dark mosaics' half strides, squares for want of rows and rows behind
# short headers (2027-01-04, later): first right, mosaic 95.0 %, frame 100 %;
# first three, mosaic 98.3 %, frame 100 %; the others as above;
# confidence >= 0.9 right 100 % of 39.
# With rows that lack their last padding or run a sample off across zeros,
# stated text headers and the confidence checks of narrow rows and block
# ends (2027-01-04, evening): first right, mosaic 98.3 %, short 80.0 %;
# first three, mosaic 98.3 %, volume 80.0 %, short 80.0 %; the others as
# above; confidence >= 0.9 right 100 % of 39.
count=30
noise_count=20
max_bytes=1048576
seed=7
top1=(mosaic=96 volume=66 frame=96 short=73 black_rows=60 x257=93 rows=93 trailing=86)
top3=(mosaic=96 volume=73 frame=96 short=73 black_rows=73 x257=93 rows=93 trailing=86)
noise=(300=95 500=95 1000=95 4096=95 65536=95 1048576=95 4000000=95)
floor_confident=95

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
/usr/bin/python3 bench/sensor_corpus.py "$corpus" --count "$count" --noise-count "$noise_count" \
  --max-bytes "$max_bytes" --seed "$seed" 2>&1 | tail -n 1
args=()
for floor in "${top1[@]}"; do args+=(--floor-top1 "$floor"); done
for floor in "${top3[@]}"; do args+=(--floor-top3 "$floor"); done
for floor in "${noise[@]}"; do args+=(--floor-noise "$floor"); done
/usr/bin/python3 bench/sensor_accuracy.py "$corpus" --probe "$probe" --jobs "$(nproc)" \
  "${args[@]}" --floor-confident "$floor_confident" >"$corpus/report.md" || status=$?
# Each kind's figures, the noise and the reliability table, for the log.
sed -n '/^## By kind$/,/^## Beside/p' "$corpus/report.md" | sed '$d'
sed -n '/^## Noise/,/^## Failures/p' "$corpus/report.md" | sed '$d'
floors="first right ${top1[*]}; first three ${top3[*]}; noise ${noise[*]}; confident $floor_confident"
if [ "${status:-0}" -eq 0 ]; then
  echo "sensor floors: all met ($floors)"
else
  echo "sensor floors: below a floor ($floors); see the line above the tables"
fi
exit "${status:-0}"
