# ./dev instructions: instructions per frame of the heaviest scene and for
# start-up, on x86-64 (callgrind), armhf and armel (qemu-arm with our
# counting plugin), RelWithDebInfo builds in build-bench*/.

instructions() {
  grep -qx armhf <(dpkg --print-foreign-architectures) || $sudo dpkg --add-architecture armhf
  install_missing "${packages[@]}" "${arm_packages[@]}" g++-arm-linux-gnueabi valgrind
  arm_sdl_dev build-bench-armhf/sdl-dev
  (
    exec 9>"/tmp/thornwhirl-armel.lock"
    flock 9
    armel_make_root
  )
  (
    export PKG_CONFIG_LIBDIR=$PWD/build-bench-armhf/sdl-dev/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig
    cmake -S . -B build-bench-armhf -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHORNWHIRL_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabihf.cmake" >/dev/null
    cmake --build build-bench-armhf -j "$(nproc)" --target frame_bench >/dev/null
  )
  cmake -S . -B build-bench-armel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHORNWHIRL_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" -DTHORNWHIRL_ARMEL_ROOT="$armel_root" >/dev/null
  cmake --build build-bench-armel -j "$(nproc)" --target frame_bench >/dev/null
  QEMU_LD_PREFIX=$armel_root bench/instructions.sh build-bench --armhf build-bench-armhf --armel build-bench-armel
}
