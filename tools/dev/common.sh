# Shared by every ./dev target: installing what is missing, building, timing,
# and handing foreign binaries to qemu through binfmt_misc. Every other file
# here sources this one and the others it uses at its top, each read once.
[ -z "${dev_common_sh:-}" ] || return 0
dev_common_sh=1

packages=(g++ cmake make pkg-config desktop-file-utils libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev ccache)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

install_missing() {  # install_missing [package...]; the desktop build's by default
  [ $# -eq 0 ] && set -- "${packages[@]}"
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # Another ./dev may be installing at the same moment (.ci/run runs two
    # side by side): one at a time, as apt's own lock on its lists does not
    # wait. Recommended packages are left out: what a target needs it names.
    (
      flock 9
      $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
      DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
    ) 9>"${TMPDIR:-/tmp}/thornwhirl-apt-$(id -u).lock"
  fi
  ccache_on
}

# Compiled objects outlive the clone: ccache reuses one only when the
# preprocessed source, the flags and the compiler are the same. CMake reads
# these variables when a build folder is first configured. Root keeps them
# with the other caches; anyone else in ccache's own folder. Paths inside the
# clone are taken relative to it, so that a clone in another folder (a CI's
# fresh one) finds the objects of the last.
ccache_on() {
  command -v ccache >/dev/null || return 0
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  [ -n "${CCACHE_DIR:-}" ] || [ "$(id -u)" -ne 0 ] || export CCACHE_DIR=${THORNWHIRL_CACHE:-/var/cache/thornwhirl}/ccache
}

configure() {  # configure <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
}
build() {  # build <dir> [cmake options...]
  configure "$@"
  cmake --build "$1" -j "$(nproc)"
}

# Test programs start the foreign program themselves (death tests, the
# command-line test), so the kernel must hand those binaries to qemu. Without
# systemd nothing registers qemu, so we add entries of our own, named
# thornwhirl-<emulator>-<our process id>, and remove just those at exit.
# The system's entry for the same emulator is left alone and used; another
# ./dev's entry is not relied on, as it goes when that ./dev ends.
binfmt=/proc/sys/fs/binfmt_misc
binfmt_mounted=""
binfmt_added=()
binfmt_on() {  # binfmt_on <qemu name, e.g. arm or aarch64> [flags]
  local arch=$1 flags=${2:-}
  local conf=/usr/lib/binfmt.d/qemu-$arch.conf
  if [ ! -e "$binfmt/register" ]; then
    $sudo mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null && binfmt_mounted=1
  fi
  if [ -e "$binfmt/register" ]; then
    binfmt_entries "$arch" | grep -qv '/thornwhirl-' && return 0
    local line name=thornwhirl-$arch-$$
    [ -e "$binfmt/$name" ] && return 0
    line=$(grep -v '^#' "$conf" | sed "s/^:qemu-$arch:/:$name:/")
    [ -n "$flags" ] && line="${line%:*}:$flags"
    if printf '%s\n' "$line" | $sudo tee "$binfmt/register" >/dev/null 2>&1; then
      binfmt_added+=("$name")
      return 0
    fi
  fi
  cat >&2 <<MESSAGE
cannot register qemu-$arch with the kernel (binfmt_misc): this needs root,
and a container must be allowed to mount binfmt_misc. Tests that start the
foreign program themselves will fail. Where it is allowed, register it and
run ./dev again:
  sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  grep -v '^#' $conf | sudo tee /proc/sys/fs/binfmt_misc/register
(on a machine with systemd, installing qemu-user-binfmt does it for you).
MESSAGE
  return 1
}
binfmt_entries() {  # binfmt_entries <qemu name>: the enabled entries that run it, one a line
  local arch=$1 entry
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register | status) continue ;; esac
    [ -f "$entry" ] || continue
    grep -qx enabled "$entry" && grep -q "^interpreter .*qemu-$arch\\(-static\\)\\?\\(-binfmt-P\\)\\?\$\\|^interpreter .*/$arch-binfmt-P\$" "$entry" &&
      echo "$entry"
  done
  return 0
}
binfmt_off() {
  local name
  for name in "${binfmt_added[@]}"; do
    [ -e "$binfmt/$name" ] && { echo -1 | $sudo tee "$binfmt/$name" >/dev/null || true; }
  done
  binfmt_added=()
  # Unmounting drops every entry on the kernel: only when none is left.
  if [ -n "$binfmt_mounted" ] && [ "$(ls "$binfmt")" = "$(printf 'register\nstatus')" ]; then
    $sudo umount "$binfmt" || true
  fi
  binfmt_mounted=""
}

# A folder kept in the cache (a root, a download) is reused only when its
# stamp names the very inputs it was made from; it is made in <folder>.new
# and moved into place once whole.
cache_fresh() {  # cache_fresh <folder> <inputs>
  [ -f "$1/.stamp" ] && [ "$(cat "$1/.stamp")" = "$2" ]
}
cache_seal() {  # cache_seal <folder> <inputs>
  echo "$2" >"$1.new/.stamp"
  rm -rf --one-file-system "$1"
  mv "$1.new" "$1"
}
