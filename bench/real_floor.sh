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
# be refused). When they were set (2026-12-19, the probe reading every
# format it knows), the probe reached: first right 100 %, first three 100 %,
# confidence >= 0.9 right 100 %, commands 100 %, refused 100 %, images
# refused 0 %. Every printed command must work.
count=100
seed=7
floor_top1=98
floor_top3=98
floor_confident=99
floor_commands=100
floor_refused=98
most_wrongly_refused=1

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
