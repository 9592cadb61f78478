# ./dev package: the Debian source package and its two binaries (thornwhirl,
# thornwhirl-board), built by dpkg-buildpackage in a clean bookworm root with
# only build-essential and debian/control's Build-Depends, checked by lintian
# and appstreamcli, tried by the autopkgtests in another clean root, then
# installed and removed on this machine as docs/packaging.md says.
[ -z "${dev_package_sh:-}" ] || return 0
dev_package_sh=1
# install_missing, cache_fresh and cache_seal.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Bump when anything kept in the cache must be made again.
package_version=1
package_cache=${THORNWHIRL_CACHE:-/var/cache/thornwhirl}/deb
package_suite=bookworm
# The builds' own user in the roots: Rules-Requires-Root: no is taken at its word.
package_builder=2000

# The Debian mirror apt already uses here.
package_mirror() {
  apt-cache policy | sed -n "s|^ *[0-9]* \\(https\\?://[^ ]*\\) $package_suite/main $(dpkg --print-architecture) Packages\$|\\1|p" |
    head -n 1
}

# The root every build and test copies: debootstrap's buildd variant
# (build-essential and apt) and ccache, whose cache outlives the copies.
# Downloaded packages are kept in one archive folder for every root.
package_root() {
  local root=$package_cache/root mirror inputs
  inputs="$package_suite $(dpkg --print-architecture) buildd ccache v$package_version"
  mkdir -p "$package_cache/archives"
  if ! cache_fresh "$root" "$inputs"; then
    mirror=$(package_mirror)
    [ -n "$mirror" ] || { echo "package: apt here has no $package_suite mirror" >&2; return 1; }
    echo "package: making the $package_suite build root in $root (from $mirror)"
    rm -rf --one-file-system "$root.new"
    debootstrap --variant=buildd --include=ccache --cache-dir="$package_cache/archives" \
      "$package_suite" "$root.new" "$mirror" >"$package_cache/root.log" 2>&1 || {
      tail -20 "$package_cache/root.log" >&2
      return 1
    }
    printf 'deb %s %s main\ndeb %s %s-updates main\n' "$mirror" "$package_suite" "$mirror" "$package_suite" \
      >"$root.new/etc/apt/sources.list"
    chroot "$root.new" sh -ec "
      apt-get -q -o Acquire::Languages=none update
      apt-get clean
      useradd --uid $package_builder --create-home builder" >>"$package_cache/root.log" 2>&1
    cache_seal "$root" "$inputs"
  fi
  # Package lists a day old at most, so that what they name is still there.
  if [ -n "$(find "$root/var/lib/apt/lists" -maxdepth 0 -mmin +1440)" ]; then
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    chroot "$root" apt-get -q -o Acquire::Languages=none update >/dev/null
    touch "$root/var/lib/apt/lists"
  fi
}

# A throw-away copy of the root (an overlay: what changes goes to a folder of
# its own) with what a build or a test needs mounted; package_drop unmounts
# and removes it.
package_work=""
package_copy() {  # package_copy <name> [layer]: prints the copy's path
  local copy=$package_work/$1 lower=$package_cache/root
  [ -z "${2:-}" ] || lower=$2:$lower
  mkdir -p "$copy" "$copy.changes" "$copy.overlay"
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$copy.changes,workdir=$copy.overlay" "$copy"
  cp /etc/resolv.conf "$copy/etc/resolv.conf"
  # No translated descriptions (autopkgtest updates the lists in its
  # testbed), and no waiting for each unpacked file to reach the disk in a
  # root that is thrown away, as Debian's build daemons do.
  printf 'Acquire::Languages "none";\nDPkg::Options { "--force-unsafe-io"; };\n' \
    >"$copy/etc/apt/apt.conf.d/90thornwhirl"
  mount -t proc proc "$copy/proc"
  mount --bind /dev "$copy/dev"
  mount --bind /dev/pts "$copy/dev/pts"
  mount --bind "$package_cache/archives" "$copy/var/cache/apt/archives"
  echo "$copy"
}
package_unmount() {  # package_unmount <folder>: what is mounted there and below, innermost first
  local point
  for point in $(awk -v folder="$1" '$2 == folder || index($2, folder "/") == 1 { print $2 }' /proc/mounts | sort -r); do
    umount "$point"
  done
  # Never removed through a mount left behind (the host's /dev).
  ! awk -v folder="$1" '$2 == folder || index($2, folder "/") == 1 { found = 1 } END { exit !found }' /proc/mounts || {
    echo "package: mounts left in $1" >&2
    return 1
  }
}
package_drop() {
  [ -n "$package_work" ] || return 0
  package_unmount "$package_work"
  rm -rf --one-file-system "$package_work"
  package_work=""
}

# debian/control's Build-Depends installed over the root, kept as an
# overlay layer stamped with the field itself (and the root's making): a
# cached build installs nothing, and a Build-Depends taken out makes the
# layer again without it.
package_build_deps() {
  local layer=$package_cache/build-deps inputs copy
  inputs="$(stat -c %Y "$package_cache/root/.stamp") $(awk '/^Build-Depends/ { on = 1; print; next }
    on && /^[ \t]/ { print; next } { on = 0 }' debian/control | tr -s ' \n' ' ')"
  cache_fresh "$layer" "$inputs" && return
  copy=$(package_copy build-deps)
  mkdir -p "$copy/build-deps"
  cp -r debian "$copy/build-deps/"
  chroot "$copy" sh -ec "
    cd /build-deps
    export DEBIAN_FRONTEND=noninteractive
    apt-get -q build-dep -y --no-install-recommends ./ ||
      { apt-get -q -o Acquire::Languages=none update && apt-get -q build-dep -y --no-install-recommends ./; }
    rm -rf /build-deps" >"$package_work/build-deps.log" 2>&1 || { tail -20 "$package_work/build-deps.log" >&2; return 1; }
  package_unmount "$copy"
  rm -rf --one-file-system "$layer.new"
  mv "$copy.changes" "$layer.new"
  cache_seal "$layer" "$inputs"
}

package_configure() {
  install_missing dpkg-dev debootstrap lintian appstream autopkgtest xvfb
  package_root
}

# The source as the repository has it (tracked and new files, not what git
# ignores), built as the builder with the declared Build-Depends only.
package_build() {
  package_configure
  package_work=$(mktemp -d "$package_cache/work.XXXXXX")
  trap package_drop EXIT
  local root source=/build/thornwhirl
  package_build_deps
  root=$(package_copy build "$package_cache/build-deps")
  mkdir -p "$root$source" "$package_cache/ccache"
  git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$root$source"
  chown -R "$package_builder" "$root/build" "$package_cache/ccache"
  mkdir -p "$root/ccache"
  mount --bind "$package_cache/ccache" "$root/ccache"
  # Whatever the layer lacks (none unless it was made from another field).
  chroot "$root" sh -ec "cd $source && DEBIAN_FRONTEND=noninteractive apt-get -q build-dep -y --no-install-recommends ./" \
    >"$package_work/build-dep.log" 2>&1 || { tail -20 "$package_work/build-dep.log" >&2; return 1; }
  # Same folder every time, so ccache finds the last run's objects.
  chroot --userspec="$package_builder:$package_builder" "$root" env -i PATH=/usr/bin:/bin HOME=/home/builder \
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=/ccache CCACHE_MAXSIZE=2G \
    DEB_BUILD_OPTIONS=parallel="$(nproc)" sh -ec "cd $source && dpkg-buildpackage -us -uc" \
    >"$package_work/build.log" 2>&1 || { tail -40 "$package_work/build.log" >&2; return 1; }
  rm -rf dist/thornwhirl_* dist/thornwhirl-board_* dist/thornwhirl-dbgsym_* dist/thornwhirl-board-dbgsym_*
  mkdir -p dist
  cp "$root"/build/thornwhirl_* "$root"/build/thornwhirl-*.deb dist/
}

# What a player installs, and what the board's host does.
package_contents() {  # package_contents <deb> <file...>
  local deb=$1 listing file
  shift
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  for file in "$@"; do
    grep -qxF "./$file" <<<"$listing" || { echo "package: $file missing from $deb" >&2; return 1; }
  done
}
package_check_contents() {
  local version
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  package_contents dist/thornwhirl_"$version"_*.deb usr/games/thornwhirl usr/games/thornwhirl-replay \
    usr/lib/games/thornwhirl/{thornwhirl,thornwhirl-replay,soundcheck} \
    usr/share/games/thornwhirl/data/{laser,move,shot}.wav usr/share/applications/thornwhirl.desktop \
    usr/share/metainfo/org.example.thornwhirl.metainfo.xml \
    usr/share/man/man6/{thornwhirl,thornwhirl-replay}.6.gz \
    usr/share/doc/thornwhirl/{copyright,changelog.gz} \
    usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/thornwhirl.png
  package_contents dist/thornwhirl-board_"$version"_*.deb usr/sbin/thornwhirl-board \
    usr/share/man/man8/thornwhirl-board.8.gz lib/systemd/system/thornwhirl-board.service \
    etc/default/thornwhirl-board usr/share/doc/thornwhirl-board/copyright
}

# The source package and both binaries: errors, warnings and pedantic tags
# fail (docs/packaging.md explains the overrides); then the software
# centres' entry.
package_lint() {
  local changes unpacked status=0
  changes=$(ls dist/thornwhirl_*.changes)
  # As nobody: lintian unpacks what it is given and warns against root.
  setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent \
    lintian --pedantic --fail-on error,warning,pedantic --display-info "$changes"
  unpacked=$(mktemp -d)
  dpkg-deb -x dist/thornwhirl_*_"$(dpkg --print-architecture)".deb "$unpacked"
  appstreamcli validate --no-net --explain "$unpacked"/usr/share/metainfo/*.metainfo.xml || status=$?
  rm -rf "$unpacked"
  return $status
}

# debian/tests against the built packages, in a clean copy of the root
# (autopkgtest's chroot runner: no systemd needed).
package_autopkgtest() {
  local root
  root=$(package_copy test)
  autopkgtest --no-built-binaries --output-dir "$package_work/autopkgtest" \
    dist/thornwhirl_*.dsc dist/thornwhirl_*.deb dist/thornwhirl-board_*.deb -- chroot "$root"
}

package() {
  local start=$SECONDS
  package_build
  package_check_contents
  package_lint
  package_autopkgtest
  package_drop
  trap - EXIT
  bash tests/package_test.sh dist/thornwhirl_*.deb
  ls dist/thornwhirl*_*
  echo "package: built, linted and tested in $((SECONDS - start)) s"
}
