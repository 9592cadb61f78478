#!/bin/sh
# Runs inside the bullseye build root (./dev handheld): builds sdl12-compat
# and a WAV-only SDL_mixer 1.2 for one architecture into /opt/deps/<arch>,
# then the game against them.
#   build.sh <arch: aarch64|armhf> <project folder> <build folder> <tests: on|off> <sources folder> <stamp>
set -eu
arch=$1 project=$2 out=$3 tests=$4 sources=$5 stamp=$6
case $arch in
  aarch64) triplet=aarch64-linux-gnu debian=arm64 processor=aarch64 ;;
  armhf) triplet=arm-linux-gnueabihf debian=armhf processor=armv7l ;;
  *) echo "build.sh: no architecture $arch" >&2; exit 2 ;;
esac
deps=/opt/deps/$arch
# Bump when the libraries' build below changes: they are made again.
stamp="$stamp deps-recipe 1"
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

if [ "$(cat "$deps/.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$deps" "/tmp/deps-$arch"
  mkdir -p "/tmp/deps-$arch" && cd "/tmp/deps-$arch"
  tar -xzf "$sources/sdl12-compat-release-1.2.68.tar.gz"
  tar -xzf "$sources/SDL_mixer-release-1.2.12.tar.gz"

  # sdl12-compat only needs SDL2's headers: it loads SDL2 when started.
  sdl2=/opt/sdl2-dev/$debian/usr/include
  cmake -S sdl12-compat-release-1.2.68 -B sdl12 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$processor -DCMAKE_C_COMPILER=$triplet-gcc \
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR=lib -DSDL12TESTS=OFF \
    -DSDL2_INCLUDE_DIR="$sdl2/SDL2" -DCMAKE_C_FLAGS="-I$sdl2/$triplet -I$sdl2" >/dev/null
  cmake --build sdl12 -j "$jobs" >/dev/null
  cmake --install sdl12 >/dev/null
  # The game asks pkg-config for "sdl", as Debian's SDL 1.2 calls itself.
  ln -s sdl12_compat.pc "$deps/lib/pkgconfig/sdl.pc"

  # Sound effects are WAV files: every other decoder is left out.
  cd SDL_mixer-release-1.2.12
  cp /usr/share/misc/config.sub /usr/share/misc/config.guess build-scripts/
  ./configure -q --host=$triplet --prefix="$deps" --disable-static --disable-sdltest \
    --disable-music-cmd --disable-music-mod --disable-music-midi \
    --disable-music-ogg --disable-music-flac --disable-music-mp3 --disable-music-mp3-mad-gpl \
    --disable-smpegtest SDL_CONFIG="$deps/bin/sdl-config" CFLAGS=-O2 >/dev/null
  make -s -j "$jobs" >/dev/null 2>&1 || make -j1
  make -s install >/dev/null
  cd /
  rm -rf "/tmp/deps-$arch"
  echo "$stamp" >"$deps/.stamp"
fi

# The game, with the firmware's C++ runtime as the port collection asks (the
# symbols it needs are checked against the oldest firmware's by ./dev).
# Hostile command lines are fuzzed elsewhere (./dev fuzz, ./dev arm): here one
# shard of 25, for the SDL underneath.
# binfmt_misc hands the ARM programs run while building (icons, test
# discovery) to qemu; CMake runs them only through an emulator, here env.
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig:/usr/lib/$triplet/pkgconfig
cmake -S "$project" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/env \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$processor -DCMAKE_LIBRARY_ARCHITECTURE=$triplet \
  -DCMAKE_C_COMPILER=$triplet-gcc -DCMAKE_CXX_COMPILER=$triplet-g++ -DCMAKE_CXX_FLAGS=-Wno-psabi \
  -DTHORNWHIRL_BENCHMARKS=OFF -DTHORNWHIRL_TESTS=$tests -DTHORNWHIRL_FUZZ_CASES=25 >/dev/null
if [ "$tests" = on ]; then
  cmake --build "$out" -j "$jobs"
else
  cmake --build "$out" -j "$jobs" --target thornwhirl soundcheck
fi
