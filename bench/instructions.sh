#!/usr/bin/env bash
# Counts instructions with callgrind (repeatable, unlike times) and prints
# the figures the README's performance table gives:
#   bench/instructions.sh [build-dir]    (default: build-bench)
# Builds RelWithDebInfo into the folder, runs everything with SDL's dummy
# drivers. Needs valgrind (apt-get install valgrind); takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
command -v valgrind >/dev/null || { echo "valgrind is missing: apt-get install valgrind" >&2; exit 1; }
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target frame_bench sheet_bench sheetshot >/dev/null
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

collected() {  # collected <log>: the "Collected" figure of a callgrind run
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"
}

# A frame of the heaviest scene at each size: every LEVELRun of the frame
# benchmark, divided by the frames it played.
for size in 320/240 1280/960; do
  valgrind --tool=callgrind --callgrind-out-file="$out/frame.cg" --toggle-collect='LEVELRun*' \
    "$dir/frame_bench" --benchmark_min_time=0.01 --benchmark_filter="HeaviestFrame/$size" \
    >"$out/frame.txt" 2>"$out/frame.log"
  frames=$(sed -n 's/^frames played in all: \([0-9]*\)$/\1/p' "$out/frame.txt")
  mallocs=$(sed -n 's/.*mallocs\/frame=\([0-9.-]*\).*/\1/p' "$out/frame.txt" | head -1)
  total=$(collected "$out/frame.log")
  echo "frame at ${size/\// x } (heaviest scene): $((total / frames)) instructions" \
    "($total over $frames frames), heap calls per frame: $mallocs"
done

# Start-up: one whole GLOInitialise (SDL, video mode, layout, painters, cells).
for size in "320 240" "1280 960"; do
  set -- $size
  valgrind --tool=callgrind --callgrind-out-file="$out/start.cg" --toggle-collect='GLOInitialise*' \
    "$dir/sheetshot" "$out/sheet.bmp" --xscreen "$1" --yscreen "$2" >/dev/null 2>"$out/start.log"
  echo "start-up at $1 x $2: $(collected "$out/start.log") instructions"
done

# The heap the cells hold, beside the sheet's pixels.
"$dir/sheet_bench" --benchmark_filter=MakeCells --benchmark_out="$out/cells.csv" \
  --benchmark_out_format=csv >/dev/null 2>&1
awk -F, '/^"MakeCells/ { gsub(/"/, "", $1); split($1, n, "/");
  printf "cells at %s x %s: %d bytes of heap (sheet: %d bytes)\n", n[2], n[3], $(NF-1), $NF }' "$out/cells.csv"
