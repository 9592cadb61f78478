# ./dev alone: every target that sets something foreign (a pkg-config folder,
# a cross compiler, qemu's loader prefix, Emscripten) run as far as its
# configures, each in a fresh clone with no build folder, as if it were the
# first command a user typed there. A foreign setting that leaks into a
# native configure shows only then: in one clone that ran ./dev test first,
# as CI's does, build/ is configured already.
[ -z "${dev_alone_sh:-}" ] || return 0
dev_alone_sh=1

alone_targets=(package web board arm armel instructions)

# Every folder configured in the clone: a native one (no toolchain file) must
# have the host's compiler and libraries, a cross one must not.
alone_check() {  # alone_check <clone> <target>
  local clone=$1 target=$2 host machine cache folder kind arch lib status=0
  host=$(c++ -print-multiarch)
  machine=$(readelf -h /bin/sh | sed -n 's/^ *Machine: *//p')
  for cache in "$clone"/*/CMakeCache.txt; do
    # package configures nothing here: it builds in a root of its own.
    [ -f "$cache" ] || continue
    folder=${cache%/CMakeCache.txt}
    kind=native
    grep -q '^CMAKE_TOOLCHAIN_FILE:' "$cache" && kind=cross
    arch=$(sed -n 's/^ *set(CMAKE_CXX_LIBRARY_ARCHITECTURE "\(.*\)")$/\1/p' "$folder"/CMakeFiles/*/CMakeCXXCompiler.cmake)
    if [ "$kind" = native ] && [ "$arch" != "$host" ]; then
      echo "alone: $target: ${folder##*/} (native) was configured with a compiler for ${arch:-no architecture}" >&2
      status=1
    fi
    # The libraries pkg-config found (SDL, SDL_mixer, libpng, the board's).
    for lib in $(sed -n 's/^pkgcfg_lib_[^:]*:FILEPATH=//p' "$cache"); do
      [ "$lib" != "${lib%-NOTFOUND}" ] && continue
      local its
      its=$(readelf -h "$lib" 2>/dev/null | sed -n 's/^ *Machine: *//p')
      if { [ "$kind" = native ] && [ "$its" != "$machine" ]; } || { [ "$kind" = cross ] && [ "$its" = "$machine" ]; }; then
        echo "alone: $target: ${folder##*/} ($kind) links $lib, which is for ${its:-no machine}" >&2
        status=1
      fi
    done
  done
  return $status
}

alone() {
  local clones target start status=0
  clones=$(mktemp -d /tmp/thornwhirl-alone.XXXXXX)
  for target in "${alone_targets[@]}"; do
    start=$SECONDS
    git clone -q . "$clones/$target"
    # A shell of its own that reads only the target's file, as ./dev does.
    if (cd "$clones/$target" && bash -c 'set -euo pipefail; source "tools/dev/$1.sh"; "$1_configure"' - "$target") &&
      alone_check "$clones/$target" "$target"; then
      echo "alone: $target configured alone in $((SECONDS - start)) s: $(cd "$clones/$target" && ls -d build*/ 2>/dev/null | tr -d / | tr '\n' ' ')"
    else
      echo "alone: $target does not stand alone (its clone is kept in $clones/$target)" >&2
      status=1
      continue
    fi
    rm -rf "${clones:?}/$target"
  done
  [ $status -ne 0 ] || rm -rf "$clones"
  return $status
}
