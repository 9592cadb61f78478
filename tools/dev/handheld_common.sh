# Shared by the handheld's files under tools/dev: where its caches are, the
# device's triplets, and the static emulators put inside roots.
[ -z "${dev_handheld_common_sh:-}" ] || return 0
dev_handheld_common_sh=1
# binfmt_entries, cache_fresh and cache_seal.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

handheld_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../handheld" && pwd)
# Bump when anything kept in the cache must be made again.
handheld_version=1
handheld_cache=${THORNWHIRL_CACHE:-/var/cache/thornwhirl}/handheld
handheld_mirror=http://deb.debian.org/debian
handheld_suite=bullseye
handheld_build_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf cmake make pkg-config)

handheld_triplet() {  # handheld_triplet <aarch64|armhf>: its GNU name
  if [ "$1" = armhf ]; then echo arm-linux-gnueabihf; else echo aarch64-linux-gnu; fi
}

# Said plainly before a root is made, rather than deep in debootstrap's log.
handheld_reachable() {
  wget -q -O /dev/null "$handheld_mirror/dists/$handheld_suite/Release" || {
    echo "handheld: $handheld_suite is not reachable at $handheld_mirror" >&2
    return 1
  }
}

# Statically linked emulators, which work inside a root without the host's
# libraries. Debian's qemu-user-static package conflicts with the
# qemu-user-binfmt that ./dev arm installs, so it is only unpacked.
handheld_qemu_static() {
  local dir=$handheld_cache/qemu-static version
  version=$(apt-cache policy qemu-user-static | sed -n 's/^ *Candidate: //p')
  cache_fresh "$dir" "qemu-user-static $version" && return
  rm -rf "$dir.new"
  mkdir -p "$dir.new"
  (cd "$dir.new" && apt-get download -q "qemu-user-static=$version" >/dev/null) || {
    apt-get update -q >/dev/null
    (cd "$dir.new" && apt-get download -q "qemu-user-static=$version" >/dev/null)
  }
  dpkg -x "$dir.new"/qemu-user-static_*.deb "$dir.new/unpacked"
  mv "$dir.new/unpacked/usr/bin/qemu-aarch64-static" "$dir.new/unpacked/usr/bin/qemu-arm-static" "$dir.new/"
  rm -rf "$dir.new/unpacked" "$dir.new"/*.deb
  cache_seal "$dir" "qemu-user-static $version"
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

