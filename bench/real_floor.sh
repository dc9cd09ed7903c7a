#!/usr/bin/env bash
# CI's check of gravlin-probe on real files that state their layout: a small
# corpus from bench/real_corpus.py (100 files written here by Pillow,
# ImageMagick, ffmpeg, tifffile, tiffcp, nibabel, astropy and pydicom, and
# the test files the packages ship; the same bytes on every machine with the
# same packages), scored by bench/real_accuracy.py against floors a little
# below what the probe reached when they were set, so that a regression fails
# the run and noise in the figures does not. Not timed: speed is the
# benchmark's to measure.
#
# Usage: bash bench/real_floor.sh [PROBE]   (default build/release/gravlin-probe;
#                                            gravlin beside it runs the commands)
# Needs the packages that bench/real_corpus.py lists.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=${1:-build/release/gravlin-probe}

# 100 files written and the packages' own (199 in all, 135 images and 64 to
# be refused). When they were set (2026-12-18, before the probe read any
# file format), the probe reached: first right 14.8 %, first three 15.6 %,
# confidence >= 0.9 right 30.2 %, commands 97.2 %, refused 23.4 %, images
# refused 3.0 %. Once it reads the formats, raise them to its new figures.
count=100
seed=7
floor_top1=12
floor_top3=12
floor_confident=25
floor_commands=95
floor_refused=20
most_wrongly_refused=5

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
/usr/bin/python3 bench/real_corpus.py "$corpus" --count "$count" --seed "$seed" 2>&1 | tail -n 1
/usr/bin/python3 bench/real_accuracy.py "$corpus" --probe "$probe" --no-time --jobs "$(nproc)" \
  --floor-top1 "$floor_top1" --floor-top3 "$floor_top3" --floor-confident "$floor_confident" \
  --floor-commands "$floor_commands" --floor-refused "$floor_refused" \
  --most-wrongly-refused "$most_wrongly_refused" >"$corpus/report.md" 2>"$corpus/progress" ||
  status=$?
# The overall and per-format tables and the first misses, for the log.
sed -n '/^## Overall/,/^## By writer/p' "$corpus/report.md" | sed '$d'
sed -n '/^## Reliability/,$p' "$corpus/report.md" | head -n 40
grep -v '^[0-9]*/[0-9]* files$' "$corpus/progress" >&2 || true
exit "${status:-0}"
