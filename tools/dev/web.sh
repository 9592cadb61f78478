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
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DTHORNWHIRL_ICONSHOT="$PWD/build/iconshot" >/dev/null
  cmake --build build-web -j "$(nproc)"
}
