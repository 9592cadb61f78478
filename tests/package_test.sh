#!/usr/bin/env bash
# The packages as docs/packaging.md installs them: the game's install recipe
# run as written, the menu entry started on a machine without sound, a ride
# played back by the installed thornwhirl-replay, then its removal recipe,
# which must leave nothing behind; then the board's install recipe, its unit
# checked by systemd-analyze, the service started as the unit says
# (debian/tests/board), and its purge recipe, which takes the rides too.
# Needs root (or sudo); a thornwhirl already installed is left alone and the
# check skipped.
# Usage: package_test.sh <the game's deb>
set -euo pipefail
deb=$1
root=$(cd "$(dirname "$0")/.." && pwd)
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
if installed thornwhirl || installed thornwhirl-board; then
  echo "package test: thornwhirl is already installed here; not installing over it, check skipped" >&2
  exit 0
fi
# The recipes say sudo; root without sudo runs them as they are.
if [ "$(id -u)" -eq 0 ] && ! command -v sudo >/dev/null; then
  sudo() { "$@"; }
  export -f sudo
fi
work=$(mktemp -d)
remove=true
board_remove=true
cleanup() {
  if installed thornwhirl-board; then
    (cd "$root" && bash -c "$board_remove" < <(yes)) >/dev/null
  elif installed thornwhirl; then
    (cd "$root" && bash -c "$remove" < <(yes)) >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The recipe names dist/'s package by a pattern: only the one built here.
[ "$(realpath "$deb")" = "$(realpath "$root"/dist/thornwhirl_*.deb)" ] || { echo "package test: $deb is not dist/'s" >&2; exit 1; }
install=$(cd "$root" && tests/recipe.sh install)
remove=$(cd "$root" && tests/recipe.sh remove)
# apt-get asks before it removes: the reader's "y".
(cd "$root" && bash -ec "$install" < <(yes)) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "package test: the install recipe failed" >&2; exit 1; }

# The menu entry, with a sound driver that cannot open and no display: the
# one-line notice, then the title (still running after the start-up lines).
# /usr/games is on a desktop user's PATH (/etc/profile), not always on root's.
export PATH=$PATH:/usr/games
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/thornwhirl.desktop)
export HOME=$work XDG_DATA_HOME=$work/data
# exec all the way down: $! is the game itself, which the launcher execs.
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=nosuchdevice exec $exec_line >menu.log 2>&1) &
game=$!
for _ in $(seq 300); do
  grep -q '^Creating digit graphics' "$work/menu.log" 2>/dev/null || ! kill -0 $game 2>/dev/null && break
  sleep 0.1
done
sleep 0.5  # time to stop at the sound start-up, if it were going to
if kill -0 $game 2>/dev/null; then
  kill $game
  wait $game 2>/dev/null || true
else
  wait $game && status=0 || status=$?
  fail "the menu entry ($exec_line) ended with status $status: $(cat "$work/menu.log")"
fi
head -n 1 "$work/menu.log" | grep -q '^No sound device could be opened (.*): playing without sound\.$' ||
  fail "the menu entry without sound: no notice: $(head -n 1 "$work/menu.log")"

# The installed playback program finds its data and plays a ride to its end.
for ride in "$root"/tests/rides/*.twr; do
  (cd "$work" && thornwhirl-replay --headless "$ride") >"$work/replay.log" 2>&1 ||
    fail "thornwhirl-replay --headless $(basename "$ride"): $(cat "$work/replay.log")"
done
man -w 6 thornwhirl >/dev/null 2>&1 || ! command -v man >/dev/null || fail "man 6 thornwhirl: no page"

(cd "$root" && bash -ec "$remove" < <(yes)) >"$work/remove.log" 2>&1 ||
  fail "the remove recipe failed: $(cat "$work/remove.log")"
for file in /usr/games/thornwhirl /usr/games/thornwhirl-replay /usr/lib/games/thornwhirl /usr/share/games/thornwhirl; do
  [ -e "$file" ] && fail "$file is left after removal"
done

# The board: both packages from dist/, as its recipe says.
board_install=$(cd "$root" && tests/recipe.sh board-install)
board_remove=$(cd "$root" && tests/recipe.sh board-remove)
(cd "$root" && bash -ec "$board_install" < <(yes)) >"$work/board-install.log" 2>&1 ||
  { cat "$work/board-install.log" >&2; echo "package test: the board's install recipe failed" >&2; exit 1; }
unit=/lib/systemd/system/thornwhirl-board.service
systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$work/verify.log")"
# The exposure docs/packaging.md gives; a unit loosened past it fails.
systemd-analyze security --offline=true --threshold=13 "$unit" >"$work/security.log" 2>&1 ||
  fail "systemd-analyze security: $(tail -n 1 "$work/security.log")"
tail -n 1 "$work/security.log"
mkdir "$work/autopkgtest"
(cd "$root" && AUTOPKGTEST_TMP=$work/autopkgtest sh debian/tests/board) >"$work/board.log" 2>&1 ||
  fail "the installed board: $(cat "$work/board.log")"
[ -s /var/lib/thornwhirl-board/board.sqlite ] || fail "the board kept no rides in /var/lib/thornwhirl-board"
(cd "$root" && bash -ec "$board_remove" < <(yes)) >"$work/board-remove.log" 2>&1 ||
  fail "the board's purge recipe failed: $(cat "$work/board-remove.log")"
for file in /usr/sbin/thornwhirl-board /etc/default/thornwhirl-board "$unit" /var/lib/thornwhirl-board /usr/games/thornwhirl; do
  [ -e "$file" ] && fail "$file is left after the purge"
done

[ "$failures" -eq 0 ] && echo "package test: installed as docs/packaging.md says, started without sound, played back, removed; the board installed, served, verified, purged"
exit $((failures > 0))
