# ./dev arm: the 32-bit ARM cross-build, its tests under qemu-arm, its byte
# comparisons with amd64 and its handheld tarball.
[ -z "${dev_arm_sh:-}" ] || return 0
dev_arm_sh=1
# install_missing, configure, build, binfmt_on and binfmt_off.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The armhf cross compiler, qemu and the armhf libraries beside the amd64 ones.
arm_packages=(g++-arm-linux-gnueabihf libc6-dev-armhf-cross libasan8-armhf-cross libubsan1-armhf-cross
  qemu-user qemu-user-binfmt libsdl1.2debian:armhf libsdl-mixer1.2:armhf libgtest-dev:armhf libgmock-dev:armhf libbenchmark-dev:armhf)

# SDL's armhf -dev packages would remove the amd64 ones, so their files are
# unpacked into the build folder instead (the headers are the same on both),
# with the .pc prefix moved there and the .so links aimed at the installed
# armhf libraries.
arm_sdl_dev() {  # arm_sdl_dev <folder>
  local dir=$1
  local want
  want="libsdl1.2-dev:armhf=$(dpkg-query -W -f='${Version}' libsdl1.2debian:armhf)"
  want+=" libsdl-mixer1.2-dev:armhf=$(dpkg-query -W -f='${Version}' libsdl-mixer1.2:armhf)"
  [ -f "$dir/versions" ] && [ "$(cat "$dir/versions")" = "$want" ] && return
  rm -rf "$dir"
  mkdir -p "$dir/debs"
  # shellcheck disable=SC2086
  (cd "$dir/debs" && { apt-get download -q $want || { $sudo apt-get update -q && apt-get download -q $want; }; })
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir"; done
  local lib=$dir/usr/lib/arm-linux-gnueabihf
  sed -i "s|^prefix=.*|prefix=$(realpath "$dir")/usr|" "$lib"/pkgconfig/*.pc
  for link in "$lib"/*.so; do
    ln -sfn "/usr/lib/arm-linux-gnueabihf/$(readlink "$link")" "$link"
    [ -e "$link" ] || { echo "arm: $(readlink "$link") is not installed" >&2; exit 1; }
  done
  echo "$want" >"$dir/versions"
}

# Those armhf .pc files, for the one command that configures or builds an
# armhf folder: exported, they would reach the native build's configure too,
# whose amd64 programs would then link armhf's SDL.
arm_pkg_config() {  # arm_pkg_config <arm_sdl_dev's folder> <command...>
  local dir=$1
  shift
  PKG_CONFIG_LIBDIR=$PWD/$dir/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig \
    "$@"
}

# An ARM program must write the very bytes the amd64 one writes.
arm_compare() {  # arm_compare <folder> <arch> <build folder>
  local out=$1 arch=$2 armdir=$3 root=$PWD status=0
  rm -rf "$out"
  for side in amd64 "$arch"; do
    local dir=build run=()
    [ "$side" = "$arch" ] && dir=$armdir run=(qemu-arm)
    mkdir -p "$out/$side"
    (
      cd "$out/$side"
      "${run[@]}" "$root/$dir/thornwhirl" --help >help.txt 2>&1
      "${run[@]}" "$root/$dir/sheetshot" sheet-320x240.bmp
      "${run[@]}" "$root/$dir/sheetshot" sheet-1280x960.bmp --xscreen 1280 --yscreen 960
      "${run[@]}" "$root/$dir/worldshot" >/dev/null
    )
  done
  for f in help.txt sheet-320x240.bmp sheet-1280x960.bmp worldshot-day.bmp worldshot-night.bmp; do
    if cmp "$out/amd64/$f" "$out/$arch/$f"; then
      echo "$arch: $f is the same on amd64 and $arch"
    else
      echo "$arch: $f differs between amd64 and $arch (both kept in $out)" >&2
      status=1
    fi
  done
  return $status
}

# Unpacked, the package is one folder holding the very program the rides
# and the comparisons ran and the sounds it reads from data/ when started there.
arm_check_package() {  # arm_check_package <tarball> <folder>
  local tarball=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -C "$dir" -xzf "$tarball"
  [ "$(ls "$dir")" = thornwhirl ] && [ "$(ls "$dir/thornwhirl")" = "$(printf 'data\nthornwhirl')" ] &&
    cmp build-arm/thornwhirl "$dir/thornwhirl/thornwhirl" && diff -r data "$dir/thornwhirl/data" || {
    echo "arm: the package does not hold just the program and data/" >&2
    return 1
  }
}

# The native build, which arm_compare reads, and both armhf ones.
arm_configure() {
  grep -qx armhf <(dpkg --print-foreign-architectures) || $sudo dpkg --add-architecture armhf
  install_missing "${packages[@]}" "${arm_packages[@]}"
  arm_sdl_dev build-arm/sdl-dev
  local toolchain=-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/arm-linux-gnueabihf.cmake
  configure build -DCMAKE_BUILD_TYPE=Release
  arm_pkg_config build-arm/sdl-dev configure build-arm -DCMAKE_BUILD_TYPE=Release "$toolchain"
  # The fuzz runs its 500 cases natively under the sanitizers; here a
  # first 100, as emulation is some five times slower.
  arm_pkg_config build-arm/sdl-dev configure build-arm-sanitize -DCMAKE_BUILD_TYPE=Debug -DTHORNWHIRL_SANITIZE=ON \
    -DTHORNWHIRL_BENCHMARKS=OFF -DTHORNWHIRL_FUZZ_CASES=100 "$toolchain"
}

arm() {
  arm_configure
  cmake --build build -j "$(nproc)"
  # What the release build runs: the rides, the comparisons, the benchmark.
  arm_pkg_config build-arm/sdl-dev cmake --build build-arm -j "$(nproc)" \
    --target thornwhirl thornwhirl-replay sheetshot worldshot frame_bench

  trap binfmt_off EXIT
  binfmt_on arm || true
  # Every test runs once here, in the sanitizer build: the same sources,
  # compiler, architecture and assertions as the release build, plus the
  # sanitizers' checks. The optimiser's 32-bit ARM code is what ./dev armel's
  # release suite proves; the release program itself plays the regression
  # rides here and writes the compared bytes below.
  echo "arm: the regression rides in the release build under qemu-arm"
  ctest --test-dir build-arm --output-on-failure -j "$(nproc)" -R '^Ride\.'

  echo "arm: every test in the sanitizer build under qemu-arm"
  # Only the cross sanitizer runtimes on the library path (test discovery
  # runs the tests too): the cross libc beside them would not match the
  # installed armhf loader.
  local runtime=$PWD/build-arm-sanitize/runtime
  mkdir -p "$runtime"
  ln -sfn /usr/arm-linux-gnueabihf/lib/libasan.so.8 "$runtime/libasan.so.8"
  ln -sfn /usr/arm-linux-gnueabihf/lib/libubsan.so.1 "$runtime/libubsan.so.1"
  (
    export LD_LIBRARY_PATH=$runtime ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
    arm_pkg_config build-arm/sdl-dev cmake --build build-arm-sanitize -j "$(nproc)"
    ctest --test-dir build-arm-sanitize --output-on-failure -j "$(nproc)"
  )

  arm_compare build-arm/compare armhf build-arm

  # 0 heap calls a frame on the target too (the benchmark counts them).
  local report
  report=$(cd build-arm && qemu-arm ./frame_bench --benchmark_min_time=0.01 2>&1)
  local frames
  frames=$(grep '^HeaviestFrame' <<<"$report" || true)
  echo "$frames"
  [ -n "$frames" ] && ! grep -Evq ' mallocs/frame=0( |$)' <<<"$frames" || {
    echo "arm: the frame benchmark calls the heap (or did not run): $report" >&2
    exit 1
  }

  # The package: one folder with the program and its sounds, started from there.
  local package=build-arm/package
  rm -rf "$package"
  mkdir -p "$package/stage/thornwhirl"
  cp build-arm/thornwhirl "$package/stage/thornwhirl/"  # the very program the rides ran
  cp -r data "$package/stage/thornwhirl/data"
  tar -C "$package/stage" --sort=name --owner=0 --group=0 --numeric-owner -cf - thornwhirl |
    gzip -n >"$package/thornwhirl-armhf.tar.gz"
  arm_check_package "$package/thornwhirl-armhf.tar.gz" "$package/unpacked"
  mkdir -p dist
  mv "$package/thornwhirl-armhf.tar.gz" dist/
  echo "arm: wrote dist/thornwhirl-armhf.tar.gz"
}
