# ./dev web and web-test: the browser build.

# The page's icons come from the desktop build's iconshot (the browser build
# cannot run its own tools). Emscripten's linker needs Debian's acorn, which
# a node from elsewhere does not find by itself.
build_web() {
  install_missing
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$(nproc)" --target iconshot
  install_missing emscripten node-acorn
  local acorn
  acorn=$(dpkg -L node-acorn | awk '/\/acorn\/package.json$/ && !n++')
  export NODE_PATH="$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}"
  # Emscripten's compiler wrappers are not run through ccache.
  env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER \
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DTHORNWHIRL_ICONSHOT="$PWD/build/iconshot" >/dev/null
  cmake --build build-web -j "$(nproc)"
}

# ./dev web-dist: just the page, for any static host or game portal, in one
# folder of dist/thornwhirl-web.zip with a short README.txt.
web_dist() {
  build_web
  install_missing zip
  local stage=build-web/dist folder=build-web/dist/thornwhirl-web file
  rm -rf "$stage"
  mkdir -p "$folder"
  # The page (its scripts and styles one file each), the game and its icons.
  for file in index.html manifest.webmanifest sw.js page.{js,css} thornwhirl.{js,wasm,data} icon-{192,512}.png; do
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
