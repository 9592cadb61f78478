# ./dev handheld: the port bundle for Linux handhelds (aarch64 and armhf,
# glibc 2.30 and SDL2 only), built in a Debian bullseye root and tried in
# bullseye device stand-ins under qemu.
[ -z "${dev_handheld_sh:-}" ] || return 0
dev_handheld_sh=1
# install_missing, build, binfmt_on, binfmt_entries and binfmt_off.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Bump when anything kept in the cache must be made again.
handheld_version=1
handheld_cache=${THORNWHIRL_CACHE:-/var/cache/thornwhirl}/handheld
handheld_mirror=http://deb.debian.org/debian
handheld_suite=bullseye
handheld_build_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf cmake make pkg-config)

handheld_triplet() {  # handheld_triplet <aarch64|armhf>: its GNU name
  if [ "$1" = armhf ]; then echo arm-linux-gnueabihf; else echo aarch64-linux-gnu; fi
}

# A cached folder is reused only when its stamp names the very inputs.
handheld_fresh() {  # handheld_fresh <folder> <inputs>
  [ -f "$1/.stamp" ] && [ "$(cat "$1/.stamp")" = "$2" ]
}
handheld_seal() {  # handheld_seal <folder being made> <inputs>: moves it into place
  echo "$2" >"$1.new/.stamp"
  rm -rf "$1"
  mv "$1.new" "$1"
}

# Said plainly before a root is made, rather than deep in debootstrap's log.
handheld_reachable() {
  wget -q -O /dev/null "$handheld_mirror/dists/$handheld_suite/Release" || {
    echo "handheld: $handheld_suite is not reachable at $handheld_mirror" >&2
    return 1
  }
}

# The build root: bullseye amd64 (run natively) with its cross compilers and
# its GoogleTest for arm64.
handheld_build_root() {
  local root=$handheld_cache/build-root
  local inputs="$handheld_suite amd64 minbase ${handheld_build_packages[*]} gtest:arm64 v$handheld_version"
  handheld_fresh "$root" "$inputs" && return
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
  handheld_seal "$root" "$inputs"
}

# SDL2's headers for both targets, unpacked only: sdl12-compat loads SDL2 at
# run time and links nothing of it. Its SDL_syswm.h wants X11's headers.
# SDL_mixer 1.2's config.sub predates aarch64: autotools-dev has a newer one.
# The tested aarch64 build paints its icons with libpng, as the desktop's does.
# The root's own ccache keeps the game's objects between runs (its cache is
# kept beside the root, apart from the host's newer ccache).
handheld_target_dev() {
  local root=$handheld_cache/build-root dir=/opt/sdl2-dev
  local inputs="libsdl2-dev libx11-dev (arm64 armhf) x11proto-dev autotools-dev libpng-dev:arm64 ccache v$handheld_version"
  [ "$(cat "$root$dir/.stamp" 2>/dev/null)" = "$inputs" ] && return
  chroot "$root" sh -ec '
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends autotools-dev libpng-dev:arm64 ccache
    rm -rf /opt/sdl2-dev && mkdir -p /opt/sdl2-dev/debs && cd /opt/sdl2-dev/debs
    apt-get download -q libsdl2-dev:arm64 libx11-dev:arm64 libsdl2-dev:armhf libx11-dev:armhf x11proto-dev
    for arch in arm64 armhf; do
      for deb in *_$arch.deb *_all.deb; do dpkg -x "$deb" ../$arch; done
    done
    cd .. && rm -rf debs' >>"$handheld_cache/build-root.log" 2>&1 || {
    tail -20 "$handheld_cache/build-root.log" >&2
    return 1
  }
  echo "$inputs" >"$root$dir/.stamp"
}

# The two upstream release tarballs, checked before use: from the shared
# sources folder beside the clone, else from the cache (where a found pair
# is kept for machines without that folder).
handheld_tarballs=(
  "sdl12-compat-release-1.2.68.tar.gz 846deeb27d8cb95eda6941c8ac418b4c11e909aae4baeb6a7ed51a8bed055756"
  "SDL_mixer-release-1.2.12.tar.gz ada94456c522a906fb48ae8c5c89c9ae9794b9b94c7773849a921c2c8afe1306"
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

# Statically linked emulators, which work inside a root without the host's
# libraries. Debian's qemu-user-static package conflicts with the
# qemu-user-binfmt that ./dev arm installs, so it is only unpacked.
handheld_qemu_static() {
  local dir=$handheld_cache/qemu-static version
  version=$(apt-cache policy qemu-user-static | sed -n 's/^ *Candidate: //p')
  handheld_fresh "$dir" "qemu-user-static $version" && return
  rm -rf "$dir.new"
  mkdir -p "$dir.new"
  (cd "$dir.new" && apt-get download -q "qemu-user-static=$version" >/dev/null) || {
    apt-get update -q >/dev/null
    (cd "$dir.new" && apt-get download -q "qemu-user-static=$version" >/dev/null)
  }
  dpkg -x "$dir.new"/qemu-user-static_*.deb "$dir.new/unpacked"
  mv "$dir.new/unpacked/usr/bin/qemu-aarch64-static" "$dir.new/unpacked/usr/bin/qemu-arm-static" "$dir.new/"
  rm -rf "$dir.new/unpacked" "$dir.new"/*.deb
  handheld_seal "$dir" "qemu-user-static $version"
}

# Puts the static emulator where the kernel's registered entries look for
# it, as seen inside a root.
handheld_emulator_into() {  # handheld_emulator_into <root>
  local root=$1 qemu interpreter
  for qemu in aarch64 arm; do
    for interpreter in $(binfmt_entries "$qemu" | xargs sed -n 's/^interpreter //p' | sort -u); do
      mkdir -p "$root${interpreter%/*}"
      rm -f "$root$interpreter"
      cp "$handheld_cache/qemu-static/qemu-$qemu-static" "$root$interpreter"
    done
  done
}

# A device stand-in: a bullseye root of one architecture with its base system
# and SDL2 only, and a copy of it without SDL2. The packages are unpacked,
# not configured: dpkg's second stage under emulation would take minutes and
# adds nothing a program reads, and the loader's cache is made afterwards.
handheld_standin() {  # handheld_standin <debian architecture>
  local arch=$1
  local root=$handheld_cache/standin-$arch
  local inputs="$handheld_suite $arch minbase libsdl2-2.0-0 unpacked v$handheld_version"
  handheld_fresh "$root" "$inputs" && return
  handheld_reachable
  echo "handheld: making the $handheld_suite $arch device stand-in in $root"
  rm -rf "$root.new" "$root-nosdl2"
  debootstrap --foreign --variant=minbase --arch="$arch" --include=libsdl2-2.0-0 \
    "$handheld_suite" "$root.new" "$handheld_mirror" >"$handheld_cache/standin-$arch.log" 2>&1 || {
    tail -20 "$handheld_cache/standin-$arch.log" >&2
    return 1
  }
  local deb
  for deb in "$root.new"/var/cache/apt/archives/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -C "$root.new" --keep-directory-symlink -xf -
  done
  rm -rf "$root.new/debootstrap" "$root.new"/var/cache/apt/archives/*.deb
  handheld_emulator_into "$root.new"
  chroot "$root.new" /sbin/ldconfig
  # The stand-in for a firmware without SDL2; hard links share the files.
  cp -al "$root.new" "$root.new-nosdl2"
  rm -f "$root.new-nosdl2"/usr/lib/*/libSDL2-2.0.so*
  chroot "$root.new-nosdl2" /sbin/ldconfig
  if [ -n "$(find "$root.new-nosdl2" -name 'libSDL2*' -o -name 'libSDL-1.2*' | head -1)" ] ||
    [ -n "$(find "$root.new" -name 'libSDL-1.2*' | head -1)" ]; then
    echo "handheld: the $arch stand-ins hold an SDL they should not" >&2
    return 1
  fi
  mv "$root.new-nosdl2" "$root-nosdl2"
  handheld_seal "$root" "$inputs"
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

# Every binary and bundled library: no glibc symbol above 2.30, no C++
# runtime from the firmware, and every NEEDED in the bundle or the firmware.
handheld_firmware_libs=(libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 ld-linux-aarch64.so.1 ld-linux-armhf.so.3)
handheld_check_binaries() {  # handheld_check_binaries <game folder>
  local game=$1 status=0 file arch needed version
  for file in "$game"/thornwhirl.* "$game"/thornwhirl-replay.* "$game"/libs.*/*; do
    [[ $file == *.gptk ]] && continue
    arch=${file##*.}
    [[ $file == */libs.* ]] && arch=${file%/*} && arch=${arch##*libs.}
    while read -r version; do
      case $version in
        GLIBC_2.*)
          if [ "$(printf '%s\n' "$version" GLIBC_2.30 | sort -V | tail -1)" != GLIBC_2.30 ]; then
            echo "handheld: ${file#"$game"/} asks for $version" >&2
            status=1
          fi ;;
        GLIBCXX_* | CXXABI_* | GCC_*)
          echo "handheld: ${file#"$game"/} asks for $version from the firmware" >&2
          status=1 ;;
      esac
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
  install_missing "${packages[@]}" debootstrap wget qemu-user qemu-user-binfmt zip unzip binutils
  mkdir -p "$handheld_cache"
  handheld_sources
  handheld_qemu_static
  trap binfmt_off EXIT
  binfmt_on aarch64
  binfmt_on arm
  # The three roots download side by side.
  local made=()
  handheld_standin arm64 &
  made+=($!)
  handheld_standin armhf &
  made+=($!)
  handheld_build_root
  handheld_target_dev
  local pid
  for pid in "${made[@]}"; do wait "$pid"; done

  # The desktop program's listing is what the handheld's must equal.
  build build -DCMAKE_BUILD_TYPE=Release

  local root=$handheld_cache/build-root out=$PWD/build-handheld
  mkdir -p "$out"
  handheld_emulator_into "$root"
  handheld_mounts "$root"
  handheld_bind "$PWD" "$root" "$PWD"
  handheld_bind "$handheld_cache/sources" "$root" /opt/sources
  # Programs for arm64 run in the build root with the stand-in's loader,
  # glibc and SDL2 (qemu looks there first), the bundle's libraries and
  # none else: its test suite, once, with sdl12-compat for SDL 1.2.
  handheld_bind "$handheld_cache/standin-arm64" "$root" /standin
  mkdir -p "$handheld_cache/ccache"
  handheld_bind "$handheld_cache/ccache" "$root" /opt/ccache
  local stamp
  stamp="$(sha256sum "$handheld_cache"/sources/*.tar.gz | cut -d' ' -f1 | tr '\n' ' ')v$handheld_version"
  # The clone is at the same path inside the root: its objects are found
  # again from a clone in another folder, as on the host (common.sh).
  local inroot=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root QEMU_LD_PREFIX=/standin
                CCACHE_DIR=/opt/ccache CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
                CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "handheld: building for aarch64 and armhf in the $handheld_suite root"
  "${inroot[@]}" LD_LIBRARY_PATH=/opt/deps/aarch64/lib sh "$PWD/tools/handheld/build.sh" aarch64 "$PWD" "$out/aarch64" on /opt/sources "$stamp aarch64"
  "${inroot[@]}" sh "$PWD/tools/handheld/build.sh" armhf "$PWD" "$out/armhf" off /opt/sources "$stamp armhf"

  echo "handheld: the test suite for aarch64 under qemu, with the stand-in's glibc and SDL2 and sdl12-compat"
  "${inroot[@]}" LD_LIBRARY_PATH=/opt/deps/aarch64/lib SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    sh -c "cd '$out/aarch64' && ctest --output-on-failure -j 2"

  local arch
  for arch in aarch64 armhf; do
    "${inroot[@]}" "$(handheld_triplet "$arch")-g++" -shared -fPIC -O2 -Wall -I"/opt/deps/$arch/include/SDL" \
      -o "$out/$arch/press_select.so" "$PWD/tests/handheld/press_select.cpp" -ldl
  done

  handheld_assemble "$out" "$root"
  local zip=$out/thornwhirl-handheld.zip
  rm -f "$zip"
  (cd "$out/bundle" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -q -X "$zip" -@)
  handheld_check_binaries "$out/bundle/thornwhirl"
  echo "handheld: every binary and library asks for glibc 2.30 at most, and for nothing outside the bundle and the firmware"

  handheld_try arm64 "$zip" "$out"
  handheld_try armhf "$zip" "$out"

  mkdir -p dist
  cp "$zip" dist/
  unzip -l dist/thornwhirl-handheld.zip
  echo "handheld: wrote dist/thornwhirl-handheld.zip"
}

# The bundle's folder: the stripped programs the tests ran, the libraries,
# the sounds, the pad map, the records and the pictures.
handheld_assemble() {  # handheld_assemble <build folder> <build root>
  local out=$1 root=$2 stage=$1/bundle
  rm -rf "$stage"
  mkdir -p "$stage/thornwhirl"
  local game=$stage/thornwhirl arch triplet program
  for arch in aarch64 armhf; do
    triplet=$(handheld_triplet "$arch")
    for program in thornwhirl thornwhirl-replay; do
      chroot "$root" "$triplet-strip" -o "$game/$program.$arch" "$out/$arch/$program"
    done
    mkdir -p "$game/libs.$arch"
    chroot "$root" "$triplet-strip" --strip-unneeded -o "$game/libs.$arch/libSDL-1.2.so.0" "/opt/deps/$arch/lib/libSDL-1.2.so.0"
    chroot "$root" "$triplet-strip" --strip-unneeded -o "$game/libs.$arch/libSDL_mixer-1.2.so.0" "/opt/deps/$arch/lib/libSDL_mixer-1.2.so.0"
  done
  cp -r data "$game/data"
  cp tools/handheld/thornwhirl.gptk tools/handheld/README.md "$game/"
  cp docs/title.png "$game/cover.png"
  cp docs/day.png "$game/screenshot.png"
  {
    echo "Thornwhirl 3D carries two libraries, each under the zlib licence below."
    echo
    echo "== libs.*/libSDL-1.2.so.0: sdl12-compat 1.2.68 (https://github.com/libsdl-org/sdl12-compat) =="
    tar -xOzf "$handheld_cache/sources/sdl12-compat-release-1.2.68.tar.gz" sdl12-compat-release-1.2.68/LICENSE.txt
    echo
    echo "== libs.*/libSDL_mixer-1.2.so.0: SDL_mixer 1.2.12 (https://github.com/libsdl-org/SDL_mixer) =="
    tar -xOzf "$handheld_cache/sources/SDL_mixer-release-1.2.12.tar.gz" SDL_mixer-release-1.2.12/COPYING
  } >"$game/licence.txt"
  cp tools/handheld/launcher.sh "$stage/Thornwhirl 3D.sh"
  chmod 755 "$stage/Thornwhirl 3D.sh" "$game"/thornwhirl.* "$game"/thornwhirl-replay.*
  cp tools/handheld/port.json tools/handheld/gameinfo.xml "$stage/"
}

# One device stand-in with the zip unpacked to /roms/ports/, a stand-in
# control.txt and a stand-in gptokeyb that records its arguments.
handheld_try() {  # handheld_try <debian architecture> <zip> <build folder>
  local debarch=$1 zip=$2 out=$3 arch=aarch64 status=0
  [ "$debarch" = armhf ] && arch=armhf
  local root=$handheld_cache/standin-$debarch scratch=$out/standin-$arch
  rm -rf "$scratch"
  mkdir -p "$scratch/roms/ports/PortMaster" "$scratch/roms/rides"
  unzip -q "$zip" -d "$scratch/roms/ports"
  cp tests/rides/*.twr "$scratch/roms/rides/"
  cp "$out/$arch/press_select.so" "$scratch/roms/"
  cat >"$scratch/roms/ports/PortMaster/control.txt" <<CONTROL
# A stand-in for the port manager's control.txt: what it defines, recorded.
directory=roms
ESUDO=""
CFW_NAME=standin
DEVICE_ARCH=$arch
sdl_controllerconfig="standin-pad,Stand-in pad,a:b0,b:b1,back:b2,start:b3"
GPTOKEYB=/roms/ports/PortMaster/gptokeyb
get_controls() { echo get_controls >>/roms/record.txt; }
pm_platform_helper() {
  echo "pm_platform_helper \$*" >>/roms/record.txt
  env | grep -E '^(LD_LIBRARY_PATH|SDL_GAMECONTROLLERCONFIG|THORNWHIRL_JOYSTICK|XDG_DATA_HOME)=' | sort >>/roms/record.txt
}
pm_finish() { echo pm_finish >>/roms/record.txt; }
CONTROL
  printf '#!/bin/sh\necho "gptokeyb $*" >>/roms/record.txt\n' >"$scratch/roms/ports/PortMaster/gptokeyb"
  chmod 755 "$scratch/roms/ports/PortMaster/gptokeyb"

  local variant
  for variant in "$root" "$root-nosdl2"; do
    handheld_emulator_into "$variant"
    handheld_mounts "$variant"
    handheld_bind "$scratch/roms" "$variant" /roms
  done
  local run=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
  local gamedir=/roms/ports/thornwhirl

  # The launcher starts the game; SELECT (Escape from gptokeyb) at the title
  # ends it, and the launcher's clean-up runs.
  local said
  said=$(chroot "$root" "${run[@]}" LD_PRELOAD=/roms/press_select.so THORNWHIRL_PRESS_REPORT=/roms/press.txt \
    bash "/roms/ports/Thornwhirl 3D.sh" 2>&1) || { echo "handheld: $arch: the launcher ended with status $?: $said" >&2; status=1; }
  local wanted
  wanted=$(printf '%s\n' get_controls "gptokeyb thornwhirl.$arch -c $gamedir/thornwhirl.gptk" \
    "pm_platform_helper $gamedir/thornwhirl.$arch" "LD_LIBRARY_PATH=$gamedir/libs.$arch" \
    'SDL_GAMECONTROLLERCONFIG=standin-pad,Stand-in pad,a:b0,b:b1,back:b2,start:b3' \
    THORNWHIRL_JOYSTICK=off "XDG_DATA_HOME=$gamedir/conf" pm_finish)
  # gptokeyb starts in the background: its line may come anywhere before the end.
  [ "$(sort "$scratch/roms/record.txt")" = "$(sort <<<"$wanted")" ] && [ "$(tail -1 "$scratch/roms/record.txt")" = pm_finish ] || {
    echo "handheld: $arch: the launcher's steps differ:" >&2
    diff <(sort <<<"$wanted") <(sort "$scratch/roms/record.txt") >&2
    status=1
  }
  grep -qx 'Creating digit graphics.' <<<"$said" && grep -qx 'pressed Escape' "$scratch/roms/press.txt" || {
    echo "handheld: $arch: the game did not reach the title and leave it: $said" >&2
    status=1
  }
  cmp -s <(printf '%s\n' "$said") "$scratch/roms/ports/thornwhirl/log.txt" || {
    echo "handheld: $arch: log.txt is not what the launcher printed" >&2
    status=1
  }
  if git grep -q THORNWHIRL_JOYSTICK -- src && grep -q 'opened a joystick' "$scratch/roms/press.txt"; then
    echo "handheld: $arch: the game opened a joystick though started with THORNWHIRL_JOYSTICK=off" >&2
    status=1
  fi

  # The listing equals the desktop program's, byte for byte.
  chroot "$root" "${run[@]}" LD_LIBRARY_PATH=$gamedir/libs.$arch "$gamedir/thornwhirl.$arch" --help >"$scratch/help.txt" 2>&1 || true
  build/thornwhirl --help >"$scratch/help-amd64.txt" 2>&1 || true
  cmp "$scratch/help-amd64.txt" "$scratch/help.txt" || { echo "handheld: $arch: --help differs from amd64's" >&2; status=1; }

  # Every regression ride, through the bundle's own libraries.
  local ride
  for ride in "$scratch"/roms/rides/*.twr; do
    chroot "$root" "${run[@]}" LD_LIBRARY_PATH=$gamedir/libs.$arch sh -c \
      "cd $gamedir && ./thornwhirl-replay.$arch --headless /roms/rides/${ride##*/}" >"$ride.txt" 2>&1 || {
      echo "handheld: $arch: ride ${ride##*/} did not replay: $(cat "$ride.txt")" >&2
      status=1
    }
  done

  # Without SDL2 the launcher says so in one line.
  rm -f "$scratch/roms/record.txt"
  said=$(chroot "$root-nosdl2" "${run[@]}" bash "/roms/ports/Thornwhirl 3D.sh" 2>&1) && status=1
  [ "$said" = "Thornwhirl 3D needs SDL2 (libSDL2-2.0.so.0), and this firmware has none for $arch." ] &&
    [ "$(tail -1 "$scratch/roms/record.txt")" = pm_finish ] || {
    echo "handheld: $arch: without SDL2 the launcher said: $said" >&2
    status=1
  }
  [ $status -eq 0 ] && echo "handheld: $arch: launcher, SELECT at the title, --help, $(ls "$scratch"/roms/rides/*.twr | wc -l) rides and the missing-SDL2 line pass in the $handheld_suite stand-in"
  return $status
}
