# ./dev instructions: instructions per frame of the heaviest scene and for
# start-up, on x86-64 (callgrind), armhf and armel (qemu-arm with our
# counting plugin), RelWithDebInfo builds in build-bench*/.
[ -z "${dev_instructions_sh:-}" ] || return 0
dev_instructions_sh=1
# install_missing and configure; arm.sh's arm_packages, arm_sdl_dev and
# arm_pkg_config; armel.sh's armel_root, armel_root_ready and armel_run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/arm.sh"
source "$(dirname "${BASH_SOURCE[0]}")/armel.sh"

# The two ARM builds; bench/instructions.sh configures the x86-64 one.
instructions_configure() {
  grep -qx armhf <(dpkg --print-foreign-architectures) || $sudo dpkg --add-architecture armhf
  install_missing "${packages[@]}" "${arm_packages[@]}" g++-arm-linux-gnueabi valgrind
  arm_sdl_dev build-bench-armhf/sdl-dev
  armel_root_ready
  arm_pkg_config build-bench-armhf/sdl-dev configure build-bench-armhf -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTHORNWHIRL_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabihf.cmake"
  configure build-bench-armel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHORNWHIRL_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" -DTHORNWHIRL_ARMEL_ROOT="$armel_root"
}

instructions() {
  instructions_configure
  arm_pkg_config build-bench-armhf/sdl-dev cmake --build build-bench-armhf -j "$(nproc)" --target frame_bench >/dev/null
  cmake --build build-bench-armel -j "$(nproc)" --target frame_bench >/dev/null
  armel_run bench/instructions.sh build-bench --armhf build-bench-armhf --armel build-bench-armel
}
