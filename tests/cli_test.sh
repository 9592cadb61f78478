#!/usr/bin/env bash
# The program as a user starts it: the help listing, the start-up lines and
# the exit statuses. Usage: cli_test.sh <path to thornwhirl>
set -u
game=$(realpath "$1")
tools=$(realpath "$(dirname "$0")/../tools")
empty=$(mktemp -d)  # no data/ here, so start-up stops at the first sound file
trap 'rm -rf "$empty"' EXIT
cd "$empty"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect <name> <status> <stdout file> <stderr file> -- args...
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$game" "$@" >actual.out 2>actual.err
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, wanted $status"
  cmp -s actual.out "$out" || { fail "$name: standard output differs"; diff <(od -c "$out") <(od -c actual.out) | head -5; }
  cmp -s actual.err "$err" || { fail "$name: standard error differs"; diff <(od -c "$err") <(od -c actual.err) | head -5; }
}

printf 'Parameters --xscreen [320] --yscreen [240] --depth [16] --scaler [4] --speed [100] --accel [100] --turning [100] --enemynear [75] --emin [80] --emax [120] --mspeed [100] --collide [100] --precision [100] --basetrees [3] --inctrees [1] --level [1] --enemies [2] --lives [3]\n\n' >help.out
: >nothing
expect "--help" 0 help.out nothing -- --help
expect "-h after options" 0 help.out nothing -- --speed 50 --accel 7 -h
expect "--help with a bad mode" 0 help.out nothing -- --xscreen -5 --help

# THORNWHIRL_FOREST: a place in the stream of draws, or a refusal before anything starts.
printf 'Thornwhirl 3D: THORNWHIRL_FOREST=12x is no draw number from 0 to 2^63 - 1\n' >forest.err
THORNWHIRL_FOREST=12x expect "THORNWHIRL_FOREST not a number" 1 nothing forest.err --
THORNWHIRL_FOREST=9223372036854775807 expect "--help at the last place" 0 help.out nothing -- --help

# Start-up lines, then the sound start-up's failure on standard output.
for case in "4 43" "2 14" "3 28" "5 57" "6 71" "7 79" "20 79"; do
  set -- $case
  printf 'Creating %d different size trees.\nCreating the player sprites.\nCreating enemy and missile sprites.\nCreating digit graphics.\n' "$2" >lines.out
  "$game" --scaler "$1" >actual.out 2>actual.err
  status=$?
  [ "$status" -eq 1 ] || fail "scaler $1: status $status, wanted 1"
  head -n 4 actual.out | cmp -s - lines.out || fail "scaler $1: start-up lines differ: $(head -n 1 actual.out)"
  [ "$(sed -n 5p actual.out | cut -c1-13)" = "Mix_LoadWAV: " ] || fail "scaler $1: no sound load message after the start-up lines"
  [ "$(wc -l <actual.out)" -eq 5 ] || fail "scaler $1: $(wc -l <actual.out) lines on standard output, wanted 5"
  cmp -s actual.err nothing || fail "scaler $1: standard error not empty"
done

# A sheet too narrow for one tree stops before anything is built.
for scaler in 1 0 -2; do
  "$game" --scaler "$scaler" >actual.out 2>actual.err
  status=$?
  [ "$status" -eq 1 ] || fail "scaler $scaler: status $status, wanted 1"
  [ -s actual.err ] || fail "scaler $scaler: no message on standard error"
  [ -s actual.out ] && fail "scaler $scaler: start-up went on: $(head -n 1 actual.out)"
done

# Started from its build folder, the game reaches the title; killed there, it
# has already written every start-up line to a redirected log. `started`
# waits for the four lines, then kills the process (status 124 when it was
# still running).
build=$(dirname "$game")
started() {  # started <log> <command...>
  local log=$1
  shift
  : >"$log"
  "$@" >"$log" 2>&1 &
  local pid=$! waited=0
  while [ "$(grep -c '^Creating' "$log")" -lt 4 ] && [ $waited -lt 300 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep 0.3  # time to fail at the sound start-up, if it is going to
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid
    wait $pid 2>/dev/null
    return 124
  fi
  wait $pid
}
printf 'Creating 43 different size trees.\nCreating the player sprites.\nCreating enemy and missile sprites.\nCreating digit graphics.\n' >lines.out
(cd "$build" && started "$empty/killed.log" ./thornwhirl)
status=$?
[ "$status" -eq 124 ] || fail "killed at the title: status $status, wanted 124 (still running): $(cat killed.log)"
cmp -s killed.log lines.out || fail "killed at the title: the log lacks start-up lines: $(cat killed.log)"

# Without a sound device ./dev play says so and starts the game silently.
SDL_AUDIODRIVER=nosuchdevice started fallback.log bash "$tools/play.sh" "$build"
status=$?
[ "$status" -eq 124 ] || fail "play without sound: status $status, wanted 124 (at the title): $(cat fallback.log)"
head -n 1 fallback.log | grep -q '^No sound device could be opened (.*): playing without sound\.$' ||
  fail "play without sound: no fallback line: $(head -n 1 fallback.log)"
tail -n +2 fallback.log | cmp -s - lines.out || fail "play without sound: start-up lines differ: $(cat fallback.log)"

# Installed, the launcher starts the game in its data folder from anywhere.
prefix=$empty/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "install failed"
for file in bin/thornwhirl bin/thornwhirl-replay libexec/thornwhirl/soundcheck share/thornwhirl/data/laser.wav \
  share/applications/thornwhirl.desktop share/man/man6/thornwhirl.6.gz share/man/man6/thornwhirl-replay.6.gz \
  share/doc/thornwhirl/copyright; do
  [ -s "$prefix/$file" ] || fail "install: $file missing"
done
# The icons are painted by iconshot, which a build has where libpng is found
# (not the cross builds, whose libraries are unpacked by hand).
if [ -x "$build/iconshot" ]; then
  for size in 16x16 48x48 256x256; do
    [ -s "$prefix/share/icons/hicolor/$size/apps/thornwhirl.png" ] || fail "install: the $size icon is missing"
  done
  [ "$(head -c 8 "$prefix/share/icons/hicolor/48x48/apps/thornwhirl.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "install: the icon is not a PNG"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/thornwhirl.desktop" || fail "install: the desktop entry is not valid"
fi
started installed.log "$prefix/bin/thornwhirl"
status=$?
[ "$status" -eq 124 ] || fail "installed: status $status, wanted 124 (at the title): $(cat installed.log)"
cmp -s installed.log lines.out || fail "installed: start-up lines differ: $(cat installed.log)"

# Without a sound device the installed command plays silently, like ./dev
# play; the program itself, started directly, still stops.
SDL_AUDIODRIVER=nosuchdevice started installed-silent.log "$prefix/bin/thornwhirl"
status=$?
[ "$status" -eq 124 ] || fail "installed without sound: status $status, wanted 124 (at the title): $(cat installed-silent.log)"
head -n 1 installed-silent.log | grep -q '^No sound device could be opened (.*): playing without sound\.$' ||
  fail "installed without sound: no fallback line: $(head -n 1 installed-silent.log)"
(cd "$prefix/share/thornwhirl" && SDL_AUDIODRIVER=nosuchdevice "$prefix/libexec/thornwhirl/thornwhirl") >direct.log 2>&1
status=$?
[ "$status" -eq 1 ] || fail "direct run without sound: status $status, wanted 1"
grep -q "^Warning: Couldn't set 22050 Hz 16-bit audio" direct.log || fail "direct run without sound: $(cat direct.log)"

# The installed playback program finds the sounds from anywhere.
"$prefix/bin/thornwhirl-replay" --headless "$tools/../tests/rides/quit-early.twr" >replay.log 2>&1 ||
  fail "installed thornwhirl-replay: $(cat replay.log)"

[ "$failures" -eq 0 ] && echo "all command-line cases pass"
exit $((failures > 0))
