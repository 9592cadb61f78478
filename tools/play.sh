#!/usr/bin/env bash
# Starts the game from its build folder: play.sh <build folder> [game options].
# Without a sound device the game stops at start-up, so it is then started
# with SDL's silent audio driver instead.
set -euo pipefail
cd "$1"
shift
if ! reason=$(./soundcheck 2>&1); then
  echo "No sound device could be opened (${reason:-no reason given}): playing without sound."
  export SDL_AUDIODRIVER=dummy
fi
exec ./thornwhirl "$@"
