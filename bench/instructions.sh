#!/usr/bin/env bash
# Counts instructions (repeatable, unlike times) and prints the figures the
# performance table in docs/performance.md gives:
#   bench/instructions.sh [build-dir] [--armhf dir] [--armel dir]
# x86-64 with callgrind in build-dir (default build-bench, RelWithDebInfo,
# built here). With --armhf / --armel, also the frame_bench of those ARM
# builds (RelWithDebInfo; ./dev instructions makes them) under qemu-arm with
# our instruction-counting plugin (bench/qemu_count.cpp), between the
# benchmark's markers. Everything runs with SDL's dummy drivers. Needs
# valgrind; ./dev instructions installs and builds everything and calls this.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
declare -A arm=()
while [ $# -gt 0 ]; do
  case $1 in
    --armhf | --armel) arm[${1#--}]=$2; shift 2 ;;
    *) dir=$1; shift ;;
  esac
done
command -v valgrind >/dev/null || { echo "valgrind is missing: apt-get install valgrind" >&2; exit 1; }
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target frame_bench sheet_bench >/dev/null
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

collected() {  # collected <log>: the "Collected" figure of a callgrind run
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"
}
million() { awk -v n="$1" 'BEGIN { printf "%.2f M", n / 1e6 }'; }
declare -A frame=() startup=() heap=()

# A frame of the heaviest scene at each size: every LEVELRun of the frame
# benchmark, divided by the frames it played; start-up: the process's first
# GLOInitialise (SDL, video mode, layout, painters, cells).
for size in 320/240 1280/960; do
  run=("$dir/frame_bench" --benchmark_min_time=0.01 --benchmark_filter="HeaviestFrame/$size")
  valgrind --tool=callgrind --callgrind-out-file="$out/frame.cg" --toggle-collect='LEVELRun*' \
    "${run[@]}" >"$out/frame.txt" 2>"$out/frame.log"
  frames=$(sed -n 's/^frames played in all: \([0-9]*\)$/\1/p' "$out/frame.txt")
  total=$(collected "$out/frame.log")
  frame[x86-64 $size]=$((total / frames))
  heap[x86-64 $size]=$(sed -n 's/.*mallocs\/frame=\([0-9.-]*\).*/\1/p' "$out/frame.txt" | head -1)
  valgrind --tool=callgrind --callgrind-out-file="$out/start.cg" --toggle-collect=BenchStartup \
    "${run[@]}" >/dev/null 2>"$out/start.log"
  startup[x86-64 $size]=$(collected "$out/start.log")
done

# The window's scaling step (the desktop's x11 or wayland window) of a
# 320 x 240 x 16 frame at 2x, 3x, 4x: the copy alone, per frame shown.
declare -A scale=() scaleheap=()
for factor in 2 3 4; do
  valgrind --tool=callgrind --callgrind-out-file="$out/scale.cg" --toggle-collect='_PLATScale*' \
    "$dir/frame_bench" --benchmark_min_time=0.01 --benchmark_filter="ScaleStep/$factor\$" \
    >"$out/scale.txt" 2>"$out/scale.log"
  shown=$(sed -n 's/^frames shown in all: \([0-9]*\)$/\1/p' "$out/scale.txt")
  scale[$factor]=$(($(collected "$out/scale.log") / shown))
  scaleheap[$factor]=$(sed -n 's/.*mallocs\/frame=\([0-9.-]*\).*/\1/p' "$out/scale.txt" | head -1)
done

# The ARM builds at 320 x 240, under qemu-arm, counted by the plugin.
if [ ${#arm[@]} -gt 0 ]; then
  g++ -std=c++20 -O2 -shared -fPIC bench/qemu_count.cpp -o "$out/libqemu_count.so"
  for arch in armhf armel; do
    [ -n "${arm[$arch]:-}" ] || continue
    plugin=$out/libqemu_count.so,window=BenchStartupOpen:BenchStartupClose,window=BenchFramesOpen:BenchFramesClose
    qemu-arm -plugin "$plugin,out=$out/$arch.count" "${arm[$arch]}/frame_bench" --benchmark_min_time=0.01 \
      --benchmark_filter=HeaviestFrame/320/240 >"$out/$arch.txt" 2>&1
    frames=$(sed -n 's/^frames played in all: \([0-9]*\)$/\1/p' "$out/$arch.txt")
    startup[$arch 320/240]=$(sed -n 's/^BenchStartupOpen first=\([0-9]*\).*/\1/p' "$out/$arch.count")
    frame[$arch 320/240]=$(($(sed -n 's/^BenchFramesOpen .*total=\([0-9]*\).*/\1/p' "$out/$arch.count") / frames))
    heap[$arch 320/240]=$(sed -n 's/.*mallocs\/frame=\([0-9.-]*\).*/\1/p' "$out/$arch.txt" | head -1)
  done
fi

printf '%-30s %12s %12s %12s\n' "instructions, heaviest scene" x86-64 armhf armel
for size in 320/240 1280/960; do
  for what in frame startup heap; do
    case $what in
      frame) label="a frame at ${size/\// x }" ;;
      startup) label="start-up at ${size/\// x }" ;;
      heap) label="heap calls a frame" ;;
    esac
    row=()
    for arch in x86-64 armhf armel; do
      declare -n figures=$what
      value=${figures[$arch $size]:-}
      if [ -z "$value" ]; then
        row+=(-)
      elif [ "$what" = heap ]; then
        row+=("$value")
      else
        row+=("$(million "$value")")
      fi
    done
    printf '%-30s %12s %12s %12s\n' "$label" "${row[@]}"
  done
done

for factor in 2 3 4; do
  printf '%-30s %12s %12s %12s\n' "scaling a frame to ${factor}x" "$(million "${scale[$factor]}")" - -
  printf '%-30s %12s %12s %12s\n' "heap calls a frame" "${scaleheap[$factor]}" - -
done

# The heap the cells hold, beside the sheet's pixels.
"$dir/sheet_bench" --benchmark_filter=MakeCells --benchmark_out="$out/cells.csv" \
  --benchmark_out_format=csv >/dev/null 2>&1
awk -F, '/^"MakeCells/ { gsub(/"/, "", $1); split($1, n, "/");
  printf "cells at %s x %s: %d bytes of heap (sheet: %d bytes)\n", n[2], n[3], $(NF-1), $NF }' "$out/cells.csv"
