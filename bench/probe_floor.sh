#!/usr/bin/env bash
# CI's check that gravlin-probe's accuracy has not regressed: a small corpus
# of scikit-image's pictures (the same bytes on every machine with the same
# packages), scored against floors a little below what the probe reached when
# they were set, so that a regression fails the run and noise in the figures
# does not.
#
# Usage: bash bench/probe_floor.sh [PROBE]   (default build/release/gravlin-probe)
# Needs python3-numpy, python3-pil and python3-skimage.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=${1:-build/release/gravlin-probe}

# 120 files, 108 of them images; one miss is 0.9 points. The probe reached
# 97.2 % and 98.1 % when the floors were last set (2027-01-04), two misses
# above them.
count=120
seed=7
floor_top1=95
floor_top3=96
most_noise=1

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
/usr/bin/python3 bench/probe_corpus.py "$corpus" --sources skimage --count "$count" --seed "$seed" \
  2>&1 | tail -n 1
/usr/bin/python3 bench/probe_accuracy.py "$corpus" --probe "$probe" \
  --floor-top1 "$floor_top1" --floor-top3 "$floor_top3" --most-noise "$most_noise" \
  >"$corpus/report.md" || status=$?
# The overall table (whose last column is against the long-term targets,
# not the floors) and the misses, for the log; then the verdict on the floors.
sed -n '/^## Overall/,/^## By samples/p' "$corpus/report.md" | sed '$d'
sed -n '/^## Failures/,$p' "$corpus/report.md" | head -n 40
floors="top-1 >= $floor_top1 %, top-3 >= $floor_top3 %, confident noise <= $most_noise %"
if [ "${status:-0}" -eq 0 ]; then
  echo "probe floors: all met ($floors)"
else
  echo "probe floors: below a floor ($floors); see the line above the table"
fi
exit "${status:-0}"
