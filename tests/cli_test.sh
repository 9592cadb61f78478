#!/usr/bin/env bash
# The program as a user starts it: the help listing, the start-up lines and
# the exit statuses. Usage: cli_test.sh <path to thornwhirl>
set -u
game=$(realpath "$1")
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

[ "$failures" -eq 0 ] && echo "all command-line cases pass"
exit $((failures > 0))
