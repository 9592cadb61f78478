#!/usr/bin/env bash
# The recipes for machines without a display (docs/development.md), run as written:
# the Xvfb recipe five times (each must start a game, which then keeps its
# ride, and end with status 0), and ./dev play drawing in a terminal.
# ./dev test runs it after the tests, with build/ built.
set -uo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

recipe=$(tests/recipe.sh xvfb) || exit 1
for run in 1 2 3 4 5; do
  export XDG_DATA_HOME=$work/data$run
  rm -f build/shot.png
  # In a process group of its own, so that whatever a failed run leaves
  # running (the server, the game) is stopped with it.
  setsid bash -c "$recipe" >"$work/xvfb.log" 2>&1 &
  leader=$!
  for _ in $(seq 1200); do kill -0 $leader 2>/dev/null || break; sleep 0.1; done
  if kill -0 $leader 2>/dev/null; then
    status=124
  else
    wait $leader
    status=$?
  fi
  kill -- -$leader 2>/dev/null
  rides=$(ls "$XDG_DATA_HOME/thornwhirl/rides" 2>/dev/null | wc -l)
  [ "$status" -eq 0 ] || fail "Xvfb recipe, run $run: status $status: $(cat "$work/xvfb.log")"
  [ "$rides" -eq 1 ] || fail "Xvfb recipe, run $run: $rides rides kept, wanted 1: no game started"
  [ -s build/shot.png ] || fail "Xvfb recipe, run $run: no shot.png"
done
unset XDG_DATA_HOME
echo "Xvfb recipe: $((5 - failures)) of 5 runs started a game"

# No display: SDL falls back to drawing with characters (libcaca) in the
# terminal. It is still at the title when stopped. The pseudo-terminal is
# read as an xterm's when the caller names no terminal (a bare CI shell).
export TERM=${TERM:-xterm}
recipe=$(tests/recipe.sh terminal) || exit 1
setsid script -qec "$recipe" /dev/null </dev/null >"$work/terminal.log" 2>&1 &
player=$!
for _ in $(seq 600); do
  grep -aq 'caca' "$work/terminal.log" && break
  kill -0 $player 2>/dev/null || break
  sleep 0.1
done
sleep 1  # time to stop, if it were going to
if kill -0 $player 2>/dev/null; then
  kill -- -$player
  wait $player 2>/dev/null
else
  wait $player
  fail "terminal recipe: ended with status $?: $(tail -c 500 "$work/terminal.log")"
fi
grep -aq 'Creating digit graphics' "$work/terminal.log" || fail "terminal recipe: the game did not start"
grep -aq 'caca' "$work/terminal.log" || fail "terminal recipe: nothing drawn in the terminal"
[ "$failures" -eq 0 ] && echo "terminal recipe: drawn in the terminal"
exit $((failures > 0))
