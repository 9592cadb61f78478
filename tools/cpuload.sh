#!/usr/bin/env bash
# How much of a processor core the game takes, at the title and riding at full
# speed, under a virtual X server: cpuload.sh <build folder> [seconds].
# Riding runs the heaviest scene (100 trees, 16 riders, the fire button held)
# with --collide 0, so no crash interrupts it. Needs Xvfb and xdotool.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-5}
display=:${CPULOAD_DISPLAY:-61}
export DISPLAY=$display SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

Xvfb "$display" -noreset -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb=$!
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cd "$build"
./thornwhirl --basetrees 100 --enemies 16 --collide 0 >/dev/null &
game=$!
sleep 2

ticks() {  # user + system time of the game so far, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$game/stat"
}
measure() {  # percent of one core over $seconds
  local before after
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", t * 100 / hz / s }'
}
# No window manager: the keys go to the window under the pointer.
xdotool mousemove 100 100
key() { xdotool "$1" "$2"; }

title=$(measure)
key keydown space
sleep 0.3
key keyup space
key keydown Up
key keydown space
sleep 2  # up to full speed
riding=$(measure)
[ -n "${CPULOAD_SHOT:-}" ] && import -window root "$CPULOAD_SHOT"
key keyup Up
key keyup space
printf 'title: %s %% of a core\nriding at full speed: %s %% of a core\n' "$title" "$riding"
