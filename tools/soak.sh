#!/usr/bin/env bash
# Plays the real program for a while with random key presses under Xvfb, then
# leaves with Escape, Escape. Reports resident memory at the start, every
# minute and at the end, and whether the program exited cleanly.
#
# Usage: tools/soak.sh [seconds] [path to thornwhirl] [display]
#   defaults: 1800 s, build/thornwhirl, :52
# Options for the game go in SOAK_OPTIONS; RANDOM_SEED fixes the presses.
# Needs Xvfb and xdotool. With no sound card (/dev/snd) and SDL_AUDIODRIVER
# unset, the game gets SDL's dummy sound driver, and the report says so.
set -u
cd "$(dirname "$0")/.."
seconds=${1:-1800}
game=$(realpath "${2:-build/thornwhirl}")
display=${3:-:52}
seed=${RANDOM_SEED:-$$}
RANDOM=$seed
work=$(mktemp -d)
log=$work/output
xvfb=""
game_pid=""

cleanup() {
  # Only what this script started.
  [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null && kill "$game_pid"
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }

if [ -z "${SDL_AUDIODRIVER:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1; then
  export SDL_AUDIODRIVER=dummy
  echo "no sound card: SDL_AUDIODRIVER=dummy"
fi

if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 640x480x24 -noreset >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi
export DISPLAY=$display

# A copy, so a rebuild during the soak leaves the running program alone; the
# game finds its sounds as data/ in its working folder.
cp "$game" "$work/thornwhirl"
cp -r "$(dirname "$game")/data" "$work/data"
# Its rides go there too, not among the user's.
(cd "$work" && XDG_DATA_HOME="$work/rides" exec ./thornwhirl ${SOAK_OPTIONS:-}) >"$log" 2>&1 &
game_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "Thornwhirl 3D" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAULT: no window; the program said:"; cat "$log"; exit 1
fi
xdotool windowfocus "$window" 2>/dev/null
xdotool mousemove --window "$window" 10 10
sleep 1
start_rss=$(rss "$game_pid")
peak_rss=$start_rss
echo "seed $seed, $seconds s, pid $game_pid, resident at start: $start_rss kB"

# Every control but Escape, which would end the program on the title.
keys=(Up Down Left Right space Control_L Return)
end=$((SECONDS + seconds))
next_report=$((SECONDS + 60))
presses=0
while [ $SECONDS -lt $end ]; do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    wait "$game_pid"
    echo "FAULT: the program ended by itself after $presses presses (status $?):"
    tail -n 20 "$log"
    game_pid=""
    exit 1
  fi
  held=("${keys[RANDOM % ${#keys[@]}]}")
  [ $((RANDOM % 4)) -eq 0 ] && held+=("${keys[RANDOM % ${#keys[@]}]}")
  xdotool keydown "${held[@]}"
  sleep "0.$(printf '%03d' $((50 + RANDOM % 900)))"
  xdotool keyup "${held[@]}"
  sleep "0.$(printf '%03d' $((RANDOM % 300)))"
  presses=$((presses + 1))
  now_rss=$(rss "$game_pid")
  [ -n "$now_rss" ] && [ "$now_rss" -gt "$peak_rss" ] && peak_rss=$now_rss
  if [ $SECONDS -ge $next_report ]; then
    echo "$((SECONDS / 60)) min: resident $now_rss kB, $presses presses"
    next_report=$((next_report + 60))
  fi
done

end_rss=$(rss "$game_pid")
echo "resident at the end: $end_rss kB (start $start_rss kB, peak $peak_rss kB), $presses presses"

# Escape leaves a level for the title; Escape on the title ends the program.
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape; sleep 2
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game_pid" 2>/dev/null; then
  echo "FAULT: still running 10 s after Escape, Escape"
  exit 1
fi
wait "$game_pid"
status=$?
game_pid=""
if [ "$status" -ne 0 ]; then
  echo "FAULT: exit status $status after Escape, Escape:"; tail -n 20 "$log"; exit 1
fi
echo "clean exit on Escape, Escape (status 0)"
