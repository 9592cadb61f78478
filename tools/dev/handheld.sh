# ./dev handheld: the port bundle for Linux handhelds (aarch64 and armhf,
# glibc 2.30 and SDL2 only), built in a Debian bullseye root and tried in
# bullseye device stand-ins under qemu.
[ -z "${dev_handheld_sh:-}" ] || return 0
dev_handheld_sh=1
# install_missing, build, binfmt_on, binfmt_entries, binfmt_off, cache_fresh and cache_seal.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# handheld_cache, the static emulators and the device stand-in.
source "$(dirname "${BASH_SOURCE[0]}")/handheld_common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/handheld_device.sh"
source "$(dirname "${BASH_SOURCE[0]}")/handheld_standin.sh"

# The build root: bullseye amd64 (run natively) with its cross compilers and
# its GoogleTest for arm64.
handheld_build_root() {
  local root=$handheld_cache/build-root
  local inputs="$handheld_suite amd64 minbase ${handheld_build_packages[*]} gtest:arm64 v$handheld_version"
  cache_fresh "$root" "$inputs" && return
  handheld_reachable
  echo "handheld: making the $handheld_suite build root in $root"
  rm -rf "$root.new"
  debootstrap --variant=minbase --include="$(IFS=,; echo "${handheld_build_packages[*]}")" \
    "$handheld_suite" "$root.new" "$handheld_mirror" >"$handheld_cache/build-root.log" 2>&1 || {
    tail -20 "$handheld_cache/build-root.log" >&2
    return 1
  }
  chroot "$root.new" sh -ec '
    dpkg --add-architecture arm64
    dpkg --add-architecture armhf
    apt-get -o Acquire::Languages=none update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends libgtest-dev:arm64 libgmock-dev:arm64
    apt-get clean' >>"$handheld_cache/build-root.log" 2>&1 || {
    tail -20 "$handheld_cache/build-root.log" >&2
    return 1
  }
  cache_seal "$root" "$inputs"
}

# SDL2's headers for both targets, unpacked only: sdl12-compat loads SDL2 at
# run time and links nothing of it. The stand-in's gptokeyb links SDL2 and
# libevdev, unpacked here too. Its SDL_syswm.h wants X11's headers.
# SDL_mixer 1.2's config.sub predates aarch64: autotools-dev has a newer one.
# The tested aarch64 build paints its icons with libpng, as the desktop's does.
# The root's own ccache keeps the game's objects between runs (its cache is
# kept beside the root, apart from the host's newer ccache).
handheld_target_dev() {
  local root=$handheld_cache/build-root dir=/opt/sdl2-dev
  local inputs="libsdl2-dev libsdl2-2.0-0 libevdev-dev libevdev2 libx11-dev (arm64 armhf) x11proto-dev autotools-dev libpng-dev:arm64 ccache v$handheld_version"
  [ "$(cat "$root$dir/.stamp" 2>/dev/null)" = "$inputs" ] && return
  chroot "$root" sh -ec '
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends autotools-dev libpng-dev:arm64 ccache
    rm -rf /opt/sdl2-dev && mkdir -p /opt/sdl2-dev/debs && cd /opt/sdl2-dev/debs
    for arch in arm64 armhf; do
      apt-get download -q libsdl2-dev:$arch libsdl2-2.0-0:$arch libevdev-dev:$arch libevdev2:$arch libx11-dev:$arch
    done
    apt-get download -q x11proto-dev
    for arch in arm64 armhf; do
      for deb in *_$arch.deb *_all.deb; do dpkg -x "$deb" ../$arch; done
    done
    cd .. && rm -rf debs' >>"$handheld_cache/build-root.log" 2>&1 || {
    tail -20 "$handheld_cache/build-root.log" >&2
    return 1
  }
  echo "$inputs" >"$root$dir/.stamp"
}

# The pinned upstream tarballs, checked before use: from the shared sources
# folder beside the clone, else from the cache (where a found one is kept for
# machines without that folder). The last two are the port manager's, for
# the stand-in only: never shipped.
handheld_tarballs=(
  "sdl12-compat-release-1.2.68.tar.gz 846deeb27d8cb95eda6941c8ac418b4c11e909aae4baeb6a7ed51a8bed055756"
  "SDL_mixer-release-1.2.12.tar.gz ada94456c522a906fb48ae8c5c89c9ae9794b9b94c7773849a921c2c8afe1306"
  "gptokeyb-5b1284e.tar.gz 54ff188985b586b5617f9c038f211fb687bae75a297b176a66a31afa7c6dc006"
  "portmaster-scripts-aa5e541.tar.gz 207f5e13ee39b0113718e0c338281e1de8fe6457783e1e7fbc59885eca0a2246"
)
handheld_sources() {
  local kept=$handheld_cache/sources entry name sum folder found
  mkdir -p "$kept"
  for entry in "${handheld_tarballs[@]}"; do
    read -r name sum <<<"$entry"
    found=""
    for folder in "$kept" ../shared/sources; do
      if [ -f "$folder/$name" ] && [ "$(sha256sum <"$folder/$name" | cut -d' ' -f1)" = "$sum" ]; then
        found=$folder
        break
      fi
    done
    [ -n "$found" ] || { echo "handheld: $name (sha256 $sum) is neither in ../shared/sources nor in $kept" >&2; return 1; }
    [ "$found" = "$kept" ] || cp "$found/$name" "$kept/"
  done
}

# Mounts a root needs for running programs; they live in this process's own
# mount namespace (./dev handheld runs in one) and end with it.
handheld_mounts() {  # handheld_mounts <root>
  # debootstrap --foreign leaves /proc a link to the host's /proc.
  [ -L "$1/proc" ] && rm "$1/proc"
  mkdir -p "$1/proc" "$1/dev"
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
}
handheld_bind() {  # handheld_bind <folder> <root> <place in root>
  mkdir -p "$2$3"
  mount --bind "$1" "$2$3"
}

# Every binary and bundled library: no glibc symbol above 2.30; the C++
# runtime is the firmware's, so nothing newer than the oldest firmware's
# (Ubuntu 19.10's GCC 9.2: GLIBCXX_3.4.27, CXXABI_1.3.12); every NEEDED in
# the bundle or the firmware.
handheld_firmware_libs=(libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 libstdc++.so.6 libgcc_s.so.1
                        ld-linux-aarch64.so.1 ld-linux-armhf.so.3)
handheld_newest=(GLIBC_2.30 GLIBCXX_3.4.27 CXXABI_1.3.12 GCC_9.0.0)
handheld_check_binaries() {  # handheld_check_binaries <game folder>
  local game=$1 status=0 file arch needed version newest
  for file in "$game"/thornwhirl.* "$game"/soundcheck.* "$game"/libs.*/*; do
    [[ $file == *.gptk ]] && continue
    arch=${file##*.}
    [[ $file == */libs.* ]] && arch=${file%/*} && arch=${arch##*libs.}
    while read -r version; do
      for newest in "${handheld_newest[@]}"; do
        [ "${version%_*}" = "${newest%_*}" ] || continue
        if [ "$(printf '%s\n' "${version#*_}" "${newest#*_}" | sort -V | tail -1)" != "${newest#*_}" ]; then
          echo "handheld: ${file#"$game"/} asks for $version, newer than the oldest firmware's $newest" >&2
          status=1
        fi
      done
    done < <(readelf -V --wide "$file" | grep -o 'Name: [A-Z_]*[0-9][0-9.]*' | cut -d' ' -f2 | sort -u)
    while read -r needed; do
      if [ ! -e "$game/libs.$arch/$needed" ] && ! printf '%s\n' "${handheld_firmware_libs[@]}" | grep -qxF "$needed"; then
        echo "handheld: ${file#"$game"/} needs $needed, which is neither bundled nor the firmware's" >&2
        status=1
      fi
    done < <(readelf -d --wide "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  done
  return $status
}

handheld() {
  # Private mounts: whatever is mounted below is gone when ./dev ends.
  if [ -z "${THORNWHIRL_HANDHELD_NAMESPACE:-}" ]; then
    THORNWHIRL_HANDHELD_NAMESPACE=1 exec unshare --mount --propagation private ./dev handheld
  fi
  local start=$SECONDS
  install_missing "${packages[@]}" debootstrap wget qemu-user qemu-user-binfmt qemu-system-arm zip unzip binutils \
    kmod cpio e2fsprogs imagemagick python3
  mkdir -p "$handheld_cache"
  handheld_sources
  handheld_qemu_static
  trap binfmt_off EXIT
  binfmt_on aarch64
  binfmt_on arm
  # The roots download side by side.
  local made=() pid
  handheld_device_root bullseye arm64 &
  made+=($!)
  handheld_device_root bullseye armhf &
  made+=($!)
  handheld_device_root bookworm arm64 &
  made+=($!)
  handheld_build_root
  handheld_target_dev
  handheld_kernel
  for pid in "${made[@]}"; do wait "$pid"; done
  handheld_image bullseye arm64
  handheld_image bullseye armhf
  handheld_image bookworm arm64
  echo "handheld: caches ready after $((SECONDS - start)) s"

  local root=$handheld_cache/build-root out=$PWD/build-handheld
  mkdir -p "$out"
  handheld_emulator_into "$root"
  handheld_mounts "$root"
  handheld_bind "$PWD" "$root" "$PWD"
  handheld_bind "$handheld_cache/sources" "$root" /opt/sources
  # Programs for arm64 run in the build root with the bullseye device's
  # loader, glibc, C++ runtime and SDL2 (qemu looks there first), the
  # bundle's libraries and none else: its test suite, once, with sdl12-compat
  # for SDL 1.2.
  handheld_bind "$handheld_cache/device-bullseye-arm64" "$root" /standin
  mkdir -p "$handheld_cache/ccache"
  handheld_bind "$handheld_cache/ccache" "$root" /opt/ccache
  local stamp
  stamp="$(sha256sum "$handheld_cache"/sources/{sdl12-compat,SDL_mixer}*.tar.gz | cut -d' ' -f1 | tr '\n' ' ')v$handheld_version"
  # The clone is at the same path inside the root: its objects are found
  # again from a clone in another folder, as on the host (common.sh).
  local inroot=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root QEMU_LD_PREFIX=/standin
                CCACHE_DIR=/opt/ccache CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
                CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "handheld: building for aarch64 and armhf in the $handheld_suite root"
  "${inroot[@]}" LD_LIBRARY_PATH=/opt/deps/aarch64/lib sh "$PWD/tools/handheld/build.sh" aarch64 "$PWD" "$out/aarch64" on /opt/sources "$stamp aarch64"
  "${inroot[@]}" sh "$PWD/tools/handheld/build.sh" armhf "$PWD" "$out/armhf" off /opt/sources "$stamp armhf"
  local arch
  for arch in aarch64 armhf; do
    "${inroot[@]}" sh "$PWD/tools/handheld/standin/build.sh" "$arch" "$PWD" "$out/standin-tools" "/opt/sources/$handheld_gptokeyb.tar.gz"
  done

  echo "handheld: the test suite for aarch64 under qemu, with the bullseye device's libraries and sdl12-compat"
  "${inroot[@]}" LD_LIBRARY_PATH=/opt/deps/aarch64/lib SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    sh -c "cd '$out/aarch64' && ctest --output-on-failure -j 2"

  handheld_assemble "$out" "$root"
  handheld_check_binaries "$out/bundle/thornwhirl"
  echo "handheld: every program and library asks for glibc 2.30 and GCC 9.2's C++ runtime at most, and for nothing outside the bundle and the firmware"
  local zip=$out/thornwhirl.zip
  handheld_zip "$out/bundle" "$zip"

  # The whole device: every screen size on bullseye, then bookworm and armhf.
  # The sound device busy and absent are further launches of the port in
  # the same boot: busy first (a game killed by the force-quit leaves ALSA's
  # dmix state behind, which turns the busy card's refusal into another),
  # absent after play. The first run's pictures are the port's screenshot
  # and cover. Two runs at a time, each guest with one processor: a guest's
  # work is mostly one thread's (Mesa drawing in software), and such a pair
  # ends in 46 s where two two-processor guests in turn take 81 s. Each
  # run's lines are shown whole once it ends.
  local runs=(
    "bullseye arm64 640x480 busy,play 640x480"
    "bullseye arm64 480x320 play,absent 480x320"
    "bullseye arm64 720x720 play 720x720"
    "bullseye arm64 1280x720 play 1280x720"
    "bookworm arm64 640x480 play 640x480-bookworm"
    "bullseye armhf 480x320 play 480x320-armhf")
  local shots=$out/standin/shots status=0 first i entry suite debarch size launches label begun
  local pids=() labels=()
  rm -rf "$shots"
  mkdir -p "$out/standin"
  for ((first = 0; first < ${#runs[@]}; first += 2)); do
    begun=$SECONDS
    pids=() labels=()
    for entry in "${runs[@]:first:2}"; do
      read -r suite debarch size launches label <<<"$entry"
      handheld_standin_run "$suite" "$debarch" "$size" "$launches" "$zip" "$out" "$label" \
        >"$out/standin/$label.log" 2>&1 &
      pids+=($!) labels+=("$label")
    done
    for ((i = 0; i < ${#pids[@]}; i++)); do
      wait "${pids[i]}" || status=1
      cat "$out/standin/${labels[i]}.log"
    done
    echo "handheld: ${labels[*]} took $((SECONDS - begun)) s"
  done
  # The pictures are left to look at whether the runs passed or not.
  mkdir -p dist
  rm -rf dist/handheld-shots
  cp -r "$shots" dist/handheld-shots
  [ $status -eq 0 ] || return 1

  cp "$shots/640x480-day.png" "$out/bundle/thornwhirl/screenshot.png"
  cp "$shots/640x480-day.png" "$out/bundle/thornwhirl/cover.png"
  handheld_zip "$out/bundle" "$zip"
  cp "$zip" dist/
  unzip -l dist/thornwhirl.zip
  echo "handheld: wrote dist/thornwhirl.zip and dist/handheld-shots/ in $((SECONDS - start)) s"
}

# The zip holds exactly the launcher and the game folder; files sorted and
# without extra fields, so the same bundle gives the same zip.
handheld_zip() {  # handheld_zip <bundle folder> <zip>
  rm -f "$2"
  (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -q -X "$2" -@)
  local top
  top=$(unzip -Z1 "$2" | cut -d/ -f1 | sort -u | tr '\n' '|')
  [ "$top" = "Thornwhirl 3D.sh|thornwhirl|" ] || { echo "handheld: the zip's top holds $top" >&2; return 1; }
}

# The bundle's folder: the stripped programs the tests ran, the libraries,
# the sounds, the pad map, the records, the licences.
handheld_assemble() {  # handheld_assemble <build folder> <build root>
  local out=$1 root=$2 stage=$1/bundle
  rm -rf "$stage"
  mkdir -p "$stage/thornwhirl/conf" "$stage/thornwhirl/licenses"
  local game=$stage/thornwhirl arch triplet program
  for arch in aarch64 armhf; do
    triplet=$(handheld_triplet "$arch")
    for program in thornwhirl soundcheck; do
      chroot "$root" "$triplet-strip" -o "$game/$program.$arch" "$out/$arch/$program"
    done
    mkdir -p "$game/libs.$arch"
    chroot "$root" "$triplet-strip" --strip-unneeded -o "$game/libs.$arch/libSDL-1.2.so.0" "/opt/deps/$arch/lib/libSDL-1.2.so.0"
    chroot "$root" "$triplet-strip" --strip-unneeded -o "$game/libs.$arch/libSDL_mixer-1.2.so.0" "/opt/deps/$arch/lib/libSDL_mixer-1.2.so.0"
  done
  cp -r data "$game/data"
  cp tools/handheld/thornwhirl.gptk tools/handheld/README.md tools/handheld/port.json tools/handheld/gameinfo.xml "$game/"
  # Until the stand-in has taken the play pictures: the desktop's.
  cp docs/day.png "$game/screenshot.png"
  cp docs/day.png "$game/cover.png"
  {
    echo "Thornwhirl 3D"
    echo
    sed -n 's/^Copyright: /Copyright /p' debian/copyright
    echo "Licence: Expat (MIT)"
    echo
    sed -n '/^ Permission is hereby granted/,$p' debian/copyright | sed 's/^ \.$//; s/^ //'
  } >"$game/licenses/thornwhirl.txt"
  {
    echo "libs.*/libSDL-1.2.so.0: sdl12-compat 1.2.68 (https://github.com/libsdl-org/sdl12-compat), zlib licence"
    echo
    tar -xOzf "$handheld_cache/sources/sdl12-compat-release-1.2.68.tar.gz" sdl12-compat-release-1.2.68/LICENSE.txt
  } >"$game/licenses/sdl12-compat.txt"
  {
    echo "libs.*/libSDL_mixer-1.2.so.0: SDL_mixer 1.2.12 (https://github.com/libsdl-org/SDL_mixer), zlib licence"
    echo
    tar -xOzf "$handheld_cache/sources/SDL_mixer-release-1.2.12.tar.gz" SDL_mixer-release-1.2.12/COPYING
  } >"$game/licenses/SDL_mixer.txt"
  # As the port collection keeps it: the launcher makes its programs runnable.
  cp tools/handheld/launcher.sh "$stage/Thornwhirl 3D.sh"
  chmod 644 "$stage/Thornwhirl 3D.sh" "$game"/thornwhirl.* "$game"/soundcheck.*
}
