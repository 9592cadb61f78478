# ./dev board, board-test and board-bench: the high-score service, its tests
# against SQLite and a throw-away PostgreSQL cluster, and its figures.
[ -z "${dev_board_sh:-}" ] || return 0
dev_board_sh=1
# install_missing and configure; web.sh's web_configure, web_compile and
# web_test_setup.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/web.sh"

board_packages=(libcpp-httplib-dev libmicrohttpd-dev libsqlite3-dev libpq-dev libssl-dev libicu-dev nlohmann-json3-dev postgresql)

# The game's page and the desktop build with the board, in build/.
board_configure() {
  install_missing "${board_packages[@]}"
  web_configure
  configure build -DCMAKE_BUILD_TYPE=Release -DTHORNWHIRL_BOARD=ON
}
board_build() {
  board_configure
  web_compile
  cmake --build build -j "$(nproc)"
}

# A PostgreSQL cluster of our own in a temporary folder, on a free loopback
# port, its sockets in that folder; pg_stop (run at exit) removes it. initdb
# refuses to run as root, so root runs it as a system user of its own.
pg_dir=""
pg_user=""
pg_bin=""
pg_as() {
  if [ -n "$pg_user" ]; then runuser -u "$pg_user" -- "$@"; else "$@"; fi
}
pg_start() {  # sets pg_url and pg_restart
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  if [ "$(id -u)" -eq 0 ]; then
    pg_user=thornwhirl-pg
    id "$pg_user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$pg_user"
  fi
  pg_dir=$(mktemp -d /tmp/thornwhirl-pg.XXXXXX)
  trap pg_stop EXIT
  [ -n "$pg_user" ] && chown "$pg_user" "$pg_dir"
  pg_as "$pg_bin/initdb" -D "$pg_dir/data" -U board -A trust -E UTF8 --no-instructions >/dev/null
  local port tries
  for tries in 1 2 3 4 5; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if pg_as "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $pg_dir" start >/dev/null; then
      pg_url="postgresql://board@127.0.0.1:$port/postgres"
      # For the test that restarts the server under a running board.
      pg_restart="${pg_user:+runuser -u $pg_user -- }$pg_bin/pg_ctl -D $pg_dir/data -w -m fast restart"
      echo "PostgreSQL $(basename "$(dirname "$pg_bin")") on 127.0.0.1:$port ($pg_dir)"
      return 0
    fi
  done
  cat "$pg_dir/log" >&2
  return 1
}
pg_stop() {
  [ -n "$pg_dir" ] || return 0
  pg_as "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$pg_dir"
  pg_dir=""
}

board_serve() {
  board_build
  export THORNWHIRL_BOARD_DATABASE=${THORNWHIRL_BOARD_DATABASE:-$PWD/build/board.sqlite}
  THORNWHIRL_BOARD_PAGE=$PWD/build-web PORT=${PORT:-8100} exec build/thornwhirl-board
}

board_test() {
  board_build
  # The board and its tests under the sanitizers; the rides replayed by the
  # release build's program, which runs under the board's address-space
  # limit as it would in service.
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTHORNWHIRL_SANITIZE=ON -DTHORNWHIRL_BENCHMARKS=OFF \
    -DTHORNWHIRL_BOARD=ON >/dev/null
  cmake --build build-sanitize -j "$(nproc)" --target thornwhirl-board thornwhirl_board_tests
  pg_start
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    THORNWHIRL_BOARD_TEST_POSTGRESQL=$pg_url THORNWHIRL_BOARD_TEST_POSTGRESQL_RESTART="$pg_restart >/dev/null" \
    THORNWHIRL_BOARD_REPLAY=$PWD/build/thornwhirl-replay \
    ctest --test-dir build-sanitize -L board --output-on-failure -j "$(nproc)"
  board_browser_test
}

# Headless Chromium on the page a running board serves (release build, a
# SQLite file of its own), stopped at the end.
board_browser_test() {
  web_test_setup
  local folder out port pid
  folder=$(mktemp -d /tmp/thornwhirl-board-page.XXXXXX)
  out=$folder/out
  mkfifo "$out"
  THORNWHIRL_BOARD_DATABASE=$folder/board.sqlite THORNWHIRL_BOARD_PAGE=$PWD/build-web PORT=0 \
    build/thornwhirl-board >"$out" &
  pid=$!
  port=$(head -n 1 "$out" | sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p')
  local status=0
  THORNWHIRL_BOARD_URL="http://127.0.0.1:$port/" node web/test.mjs build-web board || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$folder"
  return "$status"
}

# The figures in docs/performance.md: on SQLite with one worker, then on PostgreSQL
# with one and with two; the board under attack (slow clients, a flood of the
# costliest rides, a fair ride after it) in docs/board.md, on a fresh database of each.
board_bench() {
  board_build
  board_costliest
  pg_start
  local sqlite
  sqlite=$(mktemp -d /tmp/thornwhirl-bench.XXXXXX)
  echo "== SQLite, 1 worker"
  build/board_load build/thornwhirl-board "$sqlite/board.sqlite" 1 tests/rides
  echo "== SQLite, under attack"
  build/board_http build/thornwhirl-board "$sqlite/attack.sqlite" build/costliest.twr tests/rides/quit-early.twr
  echo "== SQLite, storage"
  build/board_rank "$sqlite/rank.sqlite" tests/rides
  rm -rf "$sqlite"
  local workers
  for workers in 1 2; do
    echo "== PostgreSQL, $workers worker(s)"
    psql_reset
    build/board_load build/thornwhirl-board "$pg_url" "$workers" tests/rides
  done
  echo "== PostgreSQL, under attack"
  psql_reset
  build/board_http build/thornwhirl-board "$pg_url" build/costliest.twr tests/rides/quit-early.twr
  echo "== PostgreSQL, storage"
  psql_reset
  build/board_rank "$pg_url" tests/rides
}

# The costliest ride the board takes (ride_record's "costliest": an hour at
# its largest screen), for the flood: recorded once, in about half a minute,
# and again only when ride_record has changed since.
board_costliest() {
  [ build/costliest.twr -nt build/ride_record ] && return 0
  (cd build && ./ride_record . costliest >/dev/null)
}

# An empty database for the next run: the cluster's schema dropped.
psql_reset() {
  "$pg_bin/psql" "$pg_url" -q -c 'DROP SCHEMA public CASCADE; CREATE SCHEMA public;' >/dev/null 2>&1
}
