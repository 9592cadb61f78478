# ./dev web and web-test: the browser build.
[ -z "${dev_web_sh:-}" ] || return 0
dev_web_sh=1
# install_missing and configure.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Emscripten's linker needs Debian's acorn, which a node from elsewhere does
# not find by itself. Its compiler scripts are not run through ccache: the
# clang they start is (EM_COMPILER_WRAPPER), so that a fresh clone finds the
# page's objects too. Only for the commands that configure and build the page.
web_emscripten() {  # web_emscripten <command...>
  local acorn wrapper=()
  acorn=$(dpkg -L node-acorn | awk '/\/acorn\/package.json$/ && !n++')
  [ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && wrapper=(EM_COMPILER_WRAPPER="$CMAKE_CXX_COMPILER_LAUNCHER")
  env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER "${wrapper[@]}" \
    NODE_PATH="$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}" "$@"
}

# The page's icons come from the desktop build's iconshot (the browser build
# cannot run its own tools).
web_configure() {
  install_missing
  configure build -DCMAKE_BUILD_TYPE=Release
  install_missing emscripten node-acorn
  web_emscripten emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DTHORNWHIRL_ICONSHOT="$PWD/build/iconshot" >/dev/null
}
web_compile() {
  cmake --build build -j "$(nproc)" --target iconshot
  web_emscripten cmake --build build-web -j "$(nproc)"
}
build_web() {
  web_configure
  web_compile
}

# ./dev web-dist: just the page, for any static host or game portal, in one
# folder of dist/thornwhirl-web.zip with a short README.txt.
web_dist() {
  build_web
  install_missing zip
  local stage=build-web/dist folder=build-web/dist/thornwhirl-web file
  rm -rf "$stage"
  mkdir -p "$folder"
  # The page (its scripts and styles one file each), the game and its icons:
  # web/files.txt, the list the board serves the page by too.
  for file in $(grep -v '^#' web/files.txt); do
    [ -f "build-web/$file" ] || { echo "web-dist: $file is not built" >&2; return 1; }
    cp "build-web/$file" "$folder/"
  done
  cat >"$folder/README.txt" <<TEXT
Thornwhirl 3D $(sed -n 's/^project(thornwhirl VERSION \([^ ]*\).*/\1/p' CMakeLists.txt), in a browser.

Copy the files of this folder to any static web host and open index.html
through it: it needs no server of its own, only .wasm served as
application/wasm (most hosts do). Opened straight from the disk (file://)
it does not start.

To play offline after the first visit, and to add the game to a phone's
home screen, the page must come over https, or from the machine itself
(http://localhost or 127.0.0.1).

Keys: arrows steer and change speed, Space fires and starts a game,
Escape leaves. Touch screens and gamepads work too.
TEXT
  mkdir -p dist
  rm -f dist/thornwhirl-web.zip
  (cd "$stage" && zip -q -9 -X -r ../../dist/thornwhirl-web.zip thornwhirl-web)
  echo dist/thornwhirl-web.zip
}

# The browser tests' Chromium and npm packages.
web_test_setup() {
  install_missing chromium
  # npm comes with nodejs where node is not Debian's own.
  command -v npm >/dev/null || install_missing npm
  [ web/node_modules/.package-lock.json -nt web/package-lock.json ] ||
    (cd web && npm ci --no-audit --no-fund)
}

# The zip served by a plain static server, in headless Chromium.
web_dist_test() {
  web_test_setup
  install_missing python3 unzip
  node web/dist.test.mjs dist/thornwhirl-web.zip
}
