# 32-bit ARM Linux, hard float (ARMv7): what current Linux handhelds run.
# Debian's cross compiler and its multiarch armhf libraries; programs built
# here (tests, test discovery, tools) run through qemu-arm.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# SDL's armhf development files cannot be installed beside the amd64 ones;
# ./dev arm unpacks them and puts their pkg-config folder in PKG_CONFIG_LIBDIR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Plain qemu-arm: it finds the installed armhf loader and libc under /.
find_program(THORNWHIRL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${THORNWHIRL_QEMU_ARM})

if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
endif()

# GCC notes that passing some structures changed in GCC 7.1; everything here
# is built by one compiler, so the note only buries real warnings.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
