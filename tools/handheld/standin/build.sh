#!/bin/sh
# Runs inside the bullseye build root (./dev handheld): builds what the
# device stand-in runs besides the port, for one architecture: our pad maker
# and the port manager's gptokeyb from its pinned source. Neither is shipped.
#   build.sh <aarch64|armhf> <project folder> <output folder> <gptokeyb tarball>
set -eu
arch=$1 project=$2 out=$3 tarball=$4
case $arch in
  aarch64) triplet=aarch64-linux-gnu debian=arm64 ;;
  armhf) triplet=arm-linux-gnueabihf debian=armhf ;;
  *) echo "standin/build.sh: no architecture $arch" >&2; exit 2 ;;
esac
mkdir -p "$out"
# Static: it runs on every stand-in root alike.
$triplet-gcc -O2 -Wall -static -o "$out/pad.$arch" "$project/tools/handheld/standin/pad.c"

# Against the headers and libraries unpacked from bullseye's packages (SDL2's
# own dependencies are the device's, found when it runs).
dev=/opt/sdl2-dev/$debian/usr
# Each source compiled alone, so that the root's ccache keeps its object.
rm -rf "/tmp/gptokeyb-$arch" && mkdir -p "/tmp/gptokeyb-$arch" && cd "/tmp/gptokeyb-$arch"
tar -xzf "$tarball" --strip-components=1
for source in analog config input output_uinput xbox360 keyboard util gptokeyb; do
  ccache $triplet-g++ -O2 -w -c -o "$source.o" "src/$source.cpp" \
    -I"$dev/include" -I"$dev/include/SDL2" -I"$dev/include/$triplet" -I"$dev/include/libevdev-1.0" -I"$dev/include/libevdev-1.0/libevdev"
done
$triplet-g++ -o "$out/gptokeyb.$arch" ./*.o -L"$dev/lib/$triplet" -lSDL2 -levdev -lpthread -Wl,--allow-shlib-undefined
cd / && rm -rf "/tmp/gptokeyb-$arch"
