# 32-bit ARM Linux, soft float (ARMv5TE): Debian's armel, the nearest it has
# to a console's ARM9 without a floating-point unit, where every double is a
# library call. Programs built here run through qemu-arm.
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
#     -DTHORNWHIRL_ARMEL_ROOT=<folder>
# Debian's armel libc cannot be installed beside amd64's, so the armel
# libraries (SDL, gtest, benchmark and what they need) are unpacked into a
# folder of their own; ./dev armel makes it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft -Wno-psabi")

set(THORNWHIRL_ARMEL_ROOT /var/cache/thornwhirl/armel/root CACHE PATH "The unpacked armel libraries")
set(CMAKE_FIND_ROOT_PATH ${THORNWHIRL_ARMEL_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# SDL's own libraries need theirs at link time (PulseAudio's in its own folder).
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,-rpath-link,${THORNWHIRL_ARMEL_ROOT}/usr/lib/arm-linux-gnueabi:${THORNWHIRL_ARMEL_ROOT}/lib/arm-linux-gnueabi:${THORNWHIRL_ARMEL_ROOT}/usr/lib/arm-linux-gnueabi/pulseaudio")
set(ENV{PKG_CONFIG_LIBDIR} ${THORNWHIRL_ARMEL_ROOT}/usr/lib/arm-linux-gnueabi/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(THORNWHIRL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${THORNWHIRL_QEMU_ARM} -L ${THORNWHIRL_ARMEL_ROOT})
